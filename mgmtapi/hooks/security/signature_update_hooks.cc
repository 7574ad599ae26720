// Hooks of the signature-update section: the web proxy's password is kept
// enciphered in the stored configuration and answered in clear.
#include <libxml/tree.h>

#include <optional>
#include <string>

#include "mgmtapi/bindings/signature_update.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

const char *const kSection = "signature-update";
const char *const kPassword = "proxy-password";

// The text of a lone <proxy-password> fragment; nullopt when it does not
// parse as one.
std::optional<std::string> password_text(const char *xml) {
    kit::owned_doc doc = kit::parse(xml);
    if (!doc) return std::nullopt;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    xmlChar *content = xmlNodeGetContent(root);
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}


// The entry that names the stored secret a read could not decipher.
void undecipherable_report(int session) {
    kit::error(session, kit::ERR_GENERAL, "the stored proxy-password of signature-update cannot be deciphered");
}

// The section with its proxy password passed through the cipher; an empty
// or missing password stays as it is.
std::optional<std::string> section_convert(int session, const char *xml, kit::cipher_direction direction) {
    kit::record<Signature_Update_Type> section(KIT_BINDING(signature_update), kSection);
    if (!section.valid() || section.decode(xml) != 0) {
        kit::fail(session, "Convert c structure failed from xml");
        return std::nullopt;
    }
    if ((section->presence & SIGNATURE_UPDATE_TYPE_HAS_PROXY_PASSWORD) && kit::has_text(section->proxy_password)) {
        std::optional<std::string> converted = kit::password_crypt(section->proxy_password.text, direction);
        if (!converted) {
            kit::fail(session, direction == kit::ENCIPHER ? "encrypt password failed" : "decrypt password failed");
            if (direction == kit::DECIPHER) undecipherable_report(session);
            return std::nullopt;
        }
        if (!kit::set_copy(section->proxy_password, *converted)) {
            kit::fail(session, "no memory for the signature-update proxy-password");
            return std::nullopt;
        }
    }
    std::optional<std::string> text = section.encode();
    if (!text) kit::fail(session, "Convert xml failed from c structure(signature-update)");
    return text;
}

// A lone proxy password passed through the cipher.
std::optional<std::string> password_convert(int session, const char *xml, kit::cipher_direction direction) {
    std::optional<std::string> text = password_text(xml);
    if (!text) {
        kit::fail(session, "Convert c structure failed from xml");
        return std::nullopt;
    }
    if (text->empty()) return std::string(xml);
    std::optional<std::string> converted = kit::password_crypt(text->c_str(), direction);
    if (!converted) {
        kit::fail(session, direction == kit::ENCIPHER ? "encrypt password failed" : "decrypt password failed");
        if (direction == kit::DECIPHER) undecipherable_report(session);
        return std::nullopt;
    }
    std::optional<std::string> out = kit::element_text(kPassword, *converted);
    if (!out) kit::fail(session, "no memory for the signature-update proxy-password");
    return out;
}

// The stored form of a fragment written into the section: the section
// itself or its password element; other members carry no secret.
int store_prepare(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    const std::string root = kit::root_name(*xml);
    std::optional<std::string> text;
    if (root == kSection)
        text = section_convert(session, *xml, kit::ENCIPHER);
    else if (root == kPassword)
        text = password_convert(session, *xml, kit::ENCIPHER);
    else
        return 0;
    if (!text) return -1;
    return kit::fragment_replace(xml, *text) ? 0 : kit::fail(session, "no memory for the signature-update");
}

int signature_update_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr) return -1;
    return store_prepare(session, xml);
}

int signature_update_add_cb(int session, char **xml) { return store_prepare(session, xml); }

char *signature_update_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> stored = kit::get_direct(session, std::string(xpath));
    if (!stored) {
        kit::fail(session, "config file can't find the node.");
        return nullptr;
    }
    const std::string root = kit::root_name(stored->c_str());
    std::optional<std::string> text;
    if (root == kSection)
        text = section_convert(session, stored->c_str(), kit::DECIPHER);
    else if (root == kPassword)
        text = password_convert(session, stored->c_str(), kit::DECIPHER);
    else
        return kit::answer(*stored);
    return text ? kit::answer(*text) : nullptr;
}

}  // namespace

KIT_REGISTER(signature_update_rows,
             kit::register_hook({"/profile/signature-update", signature_update_add_cb, signature_update_get_cb, nullptr,
                                 signature_update_update_cb}));

}  // namespace hooks
