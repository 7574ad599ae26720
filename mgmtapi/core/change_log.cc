/*
 * Records edits as command elements under one partial-update root, in the order they are made, and
 * decides whether that batch can be committed. One log and one saved configuration stamp serve the
 * whole process; session ids only pick the stamp to read and the error list to write.
 * change_log_reset must have built a log before appends have any effect. A commit needs at least
 * one command and an unchanged stamp, then starts an empty log and saves the stamp again.
 */
#include "mgmtapi/core/change_log.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <cstring>

#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/core/config_read.h"
#include "mgmtapi/core/error_list.h"
#include "mgmtapi/core/session.h"
#include "mgmtapi/core/strings.h"
#include "mgmtapi/platform/platform.h"

namespace {

xmlDocPtr change_log = nullptr;
int saved_stamp = 0;

xmlDocPtr new_change_log() {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) return nullptr;
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "partial-update", nullptr);
    if (root == nullptr) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlDocSetRootElement(doc, root);
    return doc;
}

}  // namespace

// If the new document can't be built, change_log is left null, the same state as after
// change_log_discard.
void change_log_reset() {
    if (change_log != nullptr) xmlFreeDoc(change_log);
    change_log = new_change_log();
}

// Leaves no log at all, not an empty one: mgmtapi_commit then answers -1 instead of -2 until
// change_log_reset runs.
int change_log_discard() {
    if (change_log != nullptr) xmlFreeDoc(change_log);
    change_log = nullptr;
    return 0;
}

// The pointer is only lent; it dangles after the next reset or discard.
xmlDocPtr change_log_document() { return change_log; }

// Builds the command element apart from the tree and links it last, so a failure returns -1 with
// the log unchanged. An add at position 3 becomes a command with action="add" and pos="3", holding
// an xpath element and, if there is content, a data element.
int partial_update_log_command(xmlDocPtr log, const log_command &command) {
    xmlNodePtr root = log ? xmlDocGetRootElement(log) : nullptr;
    if (root == nullptr) return -1;
    xmlNodePtr node = xmlNewDocNode(log, nullptr, BAD_CAST "command", nullptr);
    if (node == nullptr) return -1;
    xmlNewProp(node, BAD_CAST "action", BAD_CAST command.action);
    if (std::strcmp(command.action, "add") == 0)
        xmlNewProp(node, BAD_CAST "pos", BAD_CAST std::to_string(command.position).c_str());
    // xmlNewTextChild escapes the texts.
    if (std::strcmp(command.action, "move") == 0) {
        xmlNewTextChild(node, nullptr, BAD_CAST "from-xpath", BAD_CAST command.xpath.c_str());
        xmlNewTextChild(node, nullptr, BAD_CAST "to-xpath", BAD_CAST command.to_xpath.c_str());
    } else {
        xmlNewTextChild(node, nullptr, BAD_CAST "xpath", BAD_CAST command.xpath.c_str());
    }
    if (command.data_node != nullptr || command.fragment != nullptr) {
        xmlNodePtr copy = nullptr;
        // A live node wins over fragment text. It is copied deeply, because the configuration
        // keeps the original and a later edit may free it.
        if (command.data_node != nullptr) {
            copy = xmlDocCopyNode(command.data_node, log, 1);
        } else if (xmlDocPtr parsed = xmlReadMemory(command.fragment,
                                                    static_cast<int>(std::strlen(command.fragment)),
                                                    nullptr, nullptr, 0)) {
            // The copy has to be made before the parsed document is freed, since that document
            // owns the source node. Malformed text leaves copy null and fails below.
            copy = xmlDocCopyNode(xmlDocGetRootElement(parsed), log, 1);
            xmlFreeDoc(parsed);
        }
        // The command element isn't linked to the log yet, so nothing else would free it.
        if (copy == nullptr) {
            xmlFreeNode(node);
            return -1;
        }
        xmlNodePtr data = xmlNewDocNode(log, nullptr, BAD_CAST "data", nullptr);
        xmlAddChild(data, copy);
        xmlAddChild(node, data);
    }
    xmlAddChild(root, node);
    return 0;
}

// Without a log the command is dropped silently.
void change_log_append(const log_command &command) {
    if (change_log != nullptr) partial_update_log_command(change_log, command);
}

void config_stamp_save(int session_id) { saved_stamp = config_stamp(session_id); }

extern "C" {

// Answers 0 on success, -2 without a message when the log holds no command, and -1 with a message
// for the other failures. The refusals leave the log as it was.
int mgmtapi_commit(int session_id) {
    if (change_log == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "failed to get partial update xml doc of session %ld",
                        static_cast<long>(session_id));
        return -1;
    }
    const char *expression = "/partial-update/command";
    xpath_nodes commands(change_log, expression);
    if (commands.failed()) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "unable to evaluate xpath expression \"%s\"",
                        expression);
        return -1;
    }
    if (commands.empty()) return -2;
    // With a saved stamp of 7 and a current one of 8, the commit is refused and the recorded
    // commands stay in the log.
    if (config_stamp(session_id) != saved_stamp) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "configuration has been modified by other parties");
        return -1;
    }
    change_log_reset();
    config_stamp_save(session_id);
    binding_context_renew();
    return 0;
}

// The compression mode is stored on the document, so it is set on each save, to 0 as well as 9;
// otherwise an earlier compressed save would affect this one.
int mgmtapi_save_file(int, const char *path, int compress) {
    xmlDocPtr doc = config_document();
    if (path == nullptr || doc == nullptr) return -1;
    xmlSetDocCompressMode(doc, compress != 0 ? 9 : 0);
    const char *encoding = doc->encoding ? reinterpret_cast<const char *>(doc->encoding) : nullptr;
    return xmlSaveFormatFileEnc(path, doc, encoding, 1) < 0 ? -1 : 0;
}

char *_mgmtapi_get_change_log(int) {
    if (change_log == nullptr) return nullptr;
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(change_log, &text, &size, 1);
    if (text == nullptr) return nullptr;
    // The caller gets a text_dup copy, so that libxml2's own buffer can go back through xmlFree
    // here.
    char *copy = text_dup(std::string(reinterpret_cast<char *>(text), static_cast<size_t>(size)));
    xmlFree(text);
    return copy;
}

}  // extern "C"
