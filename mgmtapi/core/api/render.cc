// Rendering of a configuration file through an XSLT stylesheet.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/support/entry_guard.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/mgmtapi.h"

namespace {

// Options for the documents the stylesheet loads: DTDLOAD, DTDATTR, NONET,
// NOCDATA.
constexpr int kLoadedDocOptions =
    XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_NOCDATA;
static_assert(kLoadedDocOptions == 18444, "parse options of loaded documents");

struct stylesheet_deleter {
    void operator()(xsltStylesheetPtr p) const { xsltFreeStylesheet(p); }
};
struct doc_deleter {
    void operator()(xmlDocPtr p) const { xmlFreeDoc(p); }
};
struct security_deleter {
    void operator()(xsltSecurityPrefsPtr p) const { xsltFreeSecurityPrefs(p); }
};
struct context_deleter {
    void operator()(xsltTransformContextPtr p) const { xsltFreeTransformContext(p); }
};
struct xml_text_deleter {
    void operator()(xmlChar *p) const { xmlFree(p); }
};

using stylesheet_ptr = std::unique_ptr<xsltStylesheet, stylesheet_deleter>;
using doc_ptr = std::unique_ptr<xmlDoc, doc_deleter>;
using security_ptr = std::unique_ptr<xsltSecurityPrefs, security_deleter>;
using context_ptr = std::unique_ptr<xsltTransformContext, context_deleter>;
using xml_text_ptr = std::unique_ptr<xmlChar, xml_text_deleter>;

// The null-terminated name/value vector libxslt takes; owns every slot.
class param_vector {
public:
    bool allocate(size_t pairs) {
        slots_ = static_cast<char **>(std::calloc(2 * pairs + 1, sizeof(char *)));
        size_ = 2 * pairs + 1;
        return slots_ != nullptr;
    }
    ~param_vector() {
        if (!slots_)
            return;
        for (size_t i = 0; i < size_; ++i)
            std::free(slots_[i]);
        std::free(slots_);
    }
    // Takes ownership of both texts.
    void add(char *name, char *value) {
        slots_[used_++] = name;
        slots_[used_++] = value;
    }
    const char **get() const { return const_cast<const char **>(slots_); }

private:
    char **slots_ = nullptr;
    size_t size_ = 0;
    size_t used_ = 0;
};

char *copy_name(const char *name) {
    size_t n = std::strlen(name) + 1;
    char *copy = static_cast<char *>(std::malloc(n));
    if (copy)
        std::memcpy(copy, name, n);
    return copy;
}

// Fills `vec` with the parameters; stops at the first copy that fails.
void collect_params(param_vector &vec, int count, const mgmtapi_xslt_param *params) {
    for (int i = 0; i < count; ++i) {
        // Only complete pairs: a lone name or value would shift the pairs and
        // let the next text be evaluated as an XPath expression.
        if (!params[i].name || !params[i].value)
            continue;
        char *name = copy_name(params[i].name);
        if (!name) {
            mgmt_err_printf(0, MGMT_ERR_GENERAL, "Fail to call strdup for the key of xslt parameters");
            return;
        }
        // Quoted so that the stylesheet receives a string, never an expression.
        char *value = xpath_quote_literal(params[i].value, '\'');
        if (!value) {
            std::free(name);
            mgmt_err_printf(0, MGMT_ERR_GENERAL,
                            "Unable to calloc memory for the value of xslt parameters");
            return;
        }
        vec.add(name, value);
    }
}

// A security policy that forbids writing files, creating directories and
// any network access during the transformation.
security_ptr make_security_prefs() {
    security_ptr sec(xsltNewSecurityPrefs());
    if (!sec)
        return sec;
    const xsltSecurityOption forbidden[] = {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                            XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK};
    for (xsltSecurityOption option : forbidden)
        if (xsltSetSecurityPrefs(sec.get(), option, xsltSecurityForbid) != 0)
            return security_ptr();
    return sec;
}

}  // namespace

static char *xml2html(int session_id, const char *xml_path, const char *xsl_path, int param_count,
                      const mgmtapi_xslt_param *params) {
    (void)session_id;  // messages always go to session 0
    if (!xml_path || !xsl_path || param_count < 0 || (param_count > 0 && !params))
        return nullptr;

    stylesheet_ptr style(xsltParseStylesheetFile(reinterpret_cast<const xmlChar *>(xsl_path)));
    if (!style)
        return nullptr;
    // Quiet, and refused whole when libxml2 met any error.
    doc_ptr doc(xml_parse_file(xml_path, 0, nullptr).release());
    if (!doc)
        return nullptr;

    param_vector vec;
    if (!vec.allocate(static_cast<size_t>(param_count))) {
        mgmt_err_printf(0, MGMT_ERR_GENERAL, "Unable to calloc memory for xslt parameters");
        return nullptr;
    }
    collect_params(vec, param_count, params);

    // Declared before the context: the context refers to it until freed.
    security_ptr sec = make_security_prefs();
    if (!sec) {
        mgmt_err_printf(0, MGMT_ERR_GENERAL, "Unable to create xslt security preferences");
        return nullptr;
    }
    doc_ptr result;
    {
        context_ptr ctxt(xsltNewTransformContext(style.get(), doc.get()));
        if (!ctxt) {
            mgmt_err_printf(0, MGMT_ERR_GENERAL, "Unable to create xslt transform context");
            return nullptr;
        }
        if (xsltSetCtxtSecurityPrefs(sec.get(), ctxt.get()) != 0) {
            mgmt_err_printf(0, MGMT_ERR_GENERAL, "Unable to create xslt security preferences");
            return nullptr;
        }
        xsltSetCtxtParseOptions(ctxt.get(), kLoadedDocOptions);
        result.reset(
            xsltApplyStylesheetUser(style.get(), doc.get(), vec.get(), nullptr, nullptr, ctxt.get()));
    }
    if (!result)
        return nullptr;

    xmlChar *raw = nullptr;
    int len = 0;
    if (xsltSaveResultToString(&raw, &len, result.get(), style.get()) != 0) {
        xmlFree(raw);
        return nullptr;
    }
    xml_text_ptr buffer(raw);
    if (len < 0 || (len > 0 && !buffer))
        return nullptr;
    // An empty result serialises to no buffer at all: answer an empty text.
    char *text = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
    if (!text)
        return nullptr;
    if (len > 0)
        std::memcpy(text, buffer.get(), static_cast<size_t>(len));
    text[len] = '\0';
    return text;
}

extern "C" char *mgmtapi_xml2html(int session_id, const char *xml_path, const char *xsl_path,
                                  int param_count, const mgmtapi_xslt_param *params) {
    return guarded_entry<char *>(0, nullptr, [&] { return xml2html(session_id, xml_path, xsl_path, param_count, params); });
}
