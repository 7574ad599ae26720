// The web server's third-party certificate must be in the appliance's
// certificate store with its private key.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/system/web_certificate.h"

namespace validators {

namespace {

// 61 answers an id that cannot be read as a number of one to five digits; 623 answers a readable
// id whose files are missing.
enum { MSG_UNREADABLE = 61, MSG_NOT_IN_STORE = 623 };

// A null `node` gives nullptr, so lookups can be nested without a test between them, as
// web_certificate_id_read does for two levels.
xmlNodePtr element_child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(child->name), name) == 0)
            return child;
    return nullptr;
}

bool is_directory(const std::string &path) {
    struct stat st;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_present(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The store's directory, or "" when it cannot be used: an absolute path
// without "..", shorter than 192 characters, that is a directory.
std::string store_directory() {
    const char *dir = kit::cert_dir();
    // The null test must come first, since the other tests read the text. Two dots in a row
    // anywhere refuse the path, even inside a name such as "/a..b".
    if (dir == nullptr || dir[0] != '/' || std::strstr(dir, "..") != nullptr || std::strlen(dir) >= 192) return {};
    return is_directory(dir) ? dir : std::string();
}

}  // namespace

// `id` may be written even when the result is -1, so callers must go by the result. The length is
// taken before web_certificate_id_check trims blanks, so surrounding blanks count towards the 32.
int web_certificate_id_read(xmlNodePtr root, std::string &id) {
    xmlNodePtr element = nullptr;
    if (root != nullptr && std::strcmp(reinterpret_cast<const char *>(root->name), "web-certificate") == 0)
        element = root;
    else
        element = element_child(element_child(root, "system-parameters"), "web-certificate");
    xmlNodePtr id_node = element_child(element, "third-party-cert-id");
    if (id_node == nullptr) return 0;
    if (id_node->children == nullptr) return -1;
    id = svc::node_text(id_node);
    if (id.empty() || id.size() >= 32) return -1;
    return 1;
}

int web_certificate_id_check(int session, const std::string &id) {
    size_t first = id.find_first_not_of(" \t\r\n"), last = id.find_last_not_of(" \t\r\n");
    // An id made of blanks alone becomes empty here and is refused below as unreadable.
    const std::string digits = first == std::string::npos ? std::string() : id.substr(first, last - first + 1);
    const std::string shown = kit::message_text(digits);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        kit::catalogue(session, MSG_UNREADABLE);
        return -1;
    }
    // At most five digits reach this point, so the conversion cannot overflow.
    const unsigned long number = std::strtoul(digits.c_str(), nullptr, 10);
    const char *kind = number <= 19999 ? "dsa" : number <= 30000 ? "rsa" : "ecc";
    // For example, 19500 lies in dsa/builtin/19500 and 29000 in rsa/29000. The bounds 19000, 29000
    // and 30000 are themselves outside the built-in ranges. Since std::to_string writes the number
    // anew, "00123" looks for dsa/123.
    const bool builtin = (number >= 19001 && number <= 19999) || (number > 29000 && number < 30000);
    const std::string directory = store_directory();
    std::string base = directory + "/" + kind + (builtin ? "/builtin/" : "/") + std::to_string(number);
    const std::string cert = base + "/cert.qv", key = base + "/prikey.qv";
    // With an empty directory the paths would start at the file system's root, so this test has to
    // precede the presence checks. The id is then accepted with a note.
    if (directory.empty() || cert.size() >= 256 || key.size() >= 256) {
        kit::error(session, kit::ERR_VALUE,
                   "Third-party web certificate id %s was not checked; certificate store is unavailable",
                   shown.c_str());
        return 0;
    }
    if (is_present(cert) && is_present(key)) return 0;
    kit::error(session, kit::ERR_VALUE, "Third-party web certificate id %s is not on this Kelbryn (%s)", shown.c_str(),
               kit::message_text(cert).c_str());
    kit::catalogue(session, MSG_NOT_IN_STORE, {shown});
    return -1;
}

int web_certificate_check(int session, xmlNodePtr root) {
    std::string id;
    int read = web_certificate_id_read(root, id);
    if (read < 0) {
        kit::catalogue(session, MSG_UNREADABLE);
        return -1;
    }
    // A configuration without the element or the id has nothing to verify and passes.
    return read == 0 ? 0 : web_certificate_id_check(session, id);
}

namespace {

int web_certificate_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "The web certificate settings are missing.");
    // An already parsed request fragment is used when there is one; otherwise the text is parsed
    // here, and `doc` has to live until the check is done because the root belongs to it.
    if (xmlNodePtr root = kit::request_fragment(xml)) return web_certificate_check(session, root);
    kit::owned_doc doc = kit::parse(xml);
    if (!doc) return kit::fail(session, "The web certificate settings are not well-formed.");
    return web_certificate_check(session, xmlDocGetRootElement(doc.get()));
}

}  // namespace

}  // namespace validators

KIT_REGISTER(web_certificate_row, kit::register_validator("web-certificate", validators::web_certificate_validate))
