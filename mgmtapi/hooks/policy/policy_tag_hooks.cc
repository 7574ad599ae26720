// Hooks of the policy-tag list: abstract policies name tags in their
// tag-list, so renaming a tag renames it there and removing a tag removes it
// there first. Each policy is written through the public update, so its own
// handler, validation and the change log see the change.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/policy_tag_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

using tag_record = Policy_Tag_List_Type_policy_tag;

bool is_tag(const mgmt_list_node *n, const char *name) {
    const mgmt_text *tag = static_cast<const mgmt_text *>(n->data);
    return tag != nullptr && tag->text != nullptr && std::strcmp(tag->text, name) == 0;
}

// Renames (or, for a null `new_name`, removes) every entry of the policy's
// tag-list equal to `name`, so that no entry keeps naming a tag that is
// gone; the number of entries changed, or -1 when the heap is exhausted.
int retag_entries(Abs_Policy_Type &policy, const char *name, const char *new_name) {
    mgmt_list &list = policy.tag_list._elemList;
    int changed = 0;
    for (mgmt_list_node *n = list.head, *next = nullptr; n != nullptr; n = next) {
        next = n->next;
        if (!is_tag(n, name)) continue;
        ++changed;
        if (new_name != nullptr) {
            if (!kit::set_copy(*static_cast<mgmt_text *>(n->data), new_name)) return -1;
            continue;
        }
        (n->prev ? n->prev->next : list.head) = n->next;
        (n->next ? n->next->prev : list.tail) = n->prev;
        --list.count;
    }
    return changed;
}

// Rewrites every abstract policy that carries the tag `name`: each such
// entry becomes `new_name`, or goes when `new_name` is nullptr.
int policies_retag(int session, const char *name, const char *new_name) {
    std::optional<std::string> carriers =
        kit::get(session, kit::xpath("/profile/abs-policy-list/abs-policy[tag-list/tag={}]", name));
    if (!carriers) return 0;
    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid() || list.decode("<abs-policy-list>" + *carriers + "</abs-policy-list>") != 0)
        return kit::fail(session, "failed to convert xml string to C structure(abs-policy-list)");
    for (Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList)) {
        int changed = retag_entries(*policy, name, new_name);
        if (changed < 0) return kit::fail(session, "no memory for the policy tag");
        if (changed == 0) {
            kit::error(session, kit::ERR_GENERAL, "Policy '%s' does not carry the tag '%s'",
                       kit::message_text(kit::text_of(policy->name), 128).c_str(),
                       kit::message_text(name, 128).c_str());
            return -1;
        }
        std::optional<std::string> text = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
        if (!text) return kit::fail(session, "failed to convert C structure to xml string(abs-policy)");
        if (int status = kit::update(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]",
                                                         kit::text_of(policy->name)),
                                     *text);
            status != 0)
            return status;
    }
    return 0;
}

// The names of the tags a text of policy-tag elements (or their list)
// holds; nullopt when it does not decode.
std::optional<std::vector<std::string>> tag_names(const std::string &text) {
    const std::string root = kit::root_name(text.c_str());
    kit::record<Policy_Tag_List_Type> list(KIT_BINDING(policy_tag_list), "policy-tag-list");
    if (!list.valid()) return std::nullopt;
    if (list.decode(root == "policy-tag-list" ? text : "<policy-tag-list>" + text + "</policy-tag-list>") != 0)
        return std::nullopt;
    std::vector<std::string> names;
    for (const tag_record *tag : kit::items<tag_record>(list->_elemList)) names.emplace_back(kit::text_of(tag->name));
    return names;
}

// The tag's name a fragment of the update gives: a whole tag or its name
// element; nullopt for a fragment that cannot rename (another member).
std::optional<std::string> new_tag_name(const char *xml, int &status) {
    status = 0;
    const std::string root = kit::root_name(xml);
    if (root == "policy-tag") {
        kit::record<tag_record> tag(KIT_BINDING(policy_tag), "policy-tag");
        if (!tag.valid()) {
            status = -1;
            return std::nullopt;
        }
        if ((status = tag.decode(xml)) != 0) return std::nullopt;
        return std::string(kit::text_of(tag->name));
    }
    if (root == "name") {
        kit::owned_doc doc = kit::parse(xml);
        if (!doc) return std::nullopt;
        xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
        std::string name = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return name;
    }
    return std::nullopt;
}

int policy_tag_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return 0;
    int status = 0;
    std::optional<std::string> new_name = new_tag_name(*xml, status);
    if (status != 0) return kit::fail(session, "failed to convert xml string to C structure(policy-tag)");
    if (!new_name) return 0;
    std::optional<std::string> stored = kit::get(session, std::string(xpath));
    if (!stored) return 0;
    std::string old_name;
    if (kit::root_name(stored->c_str()) == "name") {
        int ignored = 0;
        std::optional<std::string> name = new_tag_name(stored->c_str(), ignored);
        if (!name) return kit::fail(session, "failed to convert xml string to C structure(policy-tag)");
        old_name = *name;
    } else {
        std::optional<std::vector<std::string>> names = tag_names(*stored);
        if (!names || names->size() != 1)
            return kit::fail(session, "failed to convert xml string to C structure(policy-tag)");
        old_name = names->front();
    }
    if (old_name == *new_name) return 0;
    return policies_retag(session, old_name.c_str(), new_name->c_str());
}

int policy_tag_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return -1;
    std::optional<std::string> stored = kit::get(session, std::string(xpath));
    if (!stored) return kit::fail(session, "The object doesn't exist.");
    const std::string root = kit::root_name(stored->c_str());
    // A member of a tag removes no tag ("" is several tags one after another).
    if (!root.empty() && root != "policy-tag" && root != "policy-tag-list") return 0;
    std::optional<std::vector<std::string>> names = tag_names(*stored);
    if (!names) return kit::fail(session, "failed to convert xml string to C structure(policy-tag)");
    for (const std::string &name : *names)
        if (int status = policies_retag(session, name.c_str(), nullptr); status != 0) return status;
    return 0;
}

}  // namespace

KIT_REGISTER(policy_tag_rows,
             kit::register_hook({"/profile/policy-tag-list", nullptr, nullptr, policy_tag_delete_cb,
                                 policy_tag_update_cb}));

}  // namespace hooks
