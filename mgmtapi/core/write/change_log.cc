#include "mgmtapi/core/write/change_log.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/platform.h"

namespace {


xmlDocPtr new_change_log() {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) return nullptr;
    // The configuration's names are interned once: the log's copies of its
    // elements take them from the same dictionary instead of duplicating each.
    xmlDocPtr config = config_document();
    if (config != nullptr && config->dict != nullptr) {
        doc->dict = config->dict;
        xmlDictReference(doc->dict);
    }
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, BAD_CAST "partial-update", nullptr);
    if (root == nullptr) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlDocSetRootElement(doc, root);
    return doc;
}

}  // namespace

void change_log_reset() {
    library().change_log_pending.clear();
    library().change_log_waiting.clear();
    xmlDocPtr log = library().change_log;
    // A commit empties the log it has: only the commands go, while the
    // document and its root stay for the next edit, as long as the log
    // still shares the configuration's names.
    xmlDocPtr config = config_document();
    xmlDictPtr names = config != nullptr ? config->dict : nullptr;
    xmlNodePtr root = log != nullptr ? xmlDocGetRootElement(log) : nullptr;
    if (root != nullptr && log->dict == names && log->children == root && root->next == nullptr &&
        root->properties == nullptr && root->nsDef == nullptr && log->intSubset == nullptr) {
        xmlNodePtr commands = root->children;
        root->children = root->last = nullptr;
        if (commands != nullptr) xmlFreeNodeList(commands);
        return;
    }
    if (log != nullptr) xmlFreeDoc(log);
    library().change_log = new_change_log();
}

int change_log_discard() {
    library().change_log_pending.clear();
    library().change_log_waiting.clear();
    if (library().change_log != nullptr) xmlFreeDoc(library().change_log);
    library().change_log = nullptr;
    return 0;
}

namespace {

using pending_copy = std::pair<xmlNodePtr, xmlNodePtr>;  // <data>, the node it copies

bool copy_into(const pending_copy &pending) {
    xmlNodePtr copy = xmlDocCopyNode(pending.second, pending.first->doc, 1);
    if (copy == nullptr) return false;
    xmlAddChild(pending.first, copy);
    return true;
}

bool within(xmlNodePtr node, xmlNodePtr ancestor) {
    for (xmlNodePtr up = node; up != nullptr; up = up->parent)
        if (up == ancestor) return true;
    return false;
}

}  // namespace

namespace {

// The waiting commands become the log's elements, in the order given. The
// journal recorded those of the running call without a node: the last
// waiting ones, in order, are the records' nodes now. Each command with
// data settles those before it, so they stand after the journal's last
// command made: the journal is read back to there, not from its start.
void waiting_settle() {
    library_state &lib = library();
    auto &waiting = lib.change_log_waiting;
    if (waiting.empty()) return;
    std::vector<journal_record *> unmade;
    for (auto r = lib.journal.rbegin(); r != lib.journal.rend() && unmade.size() < waiting.size(); ++r) {
        if (r->kind != journal_record::LOGGED) continue;
        if (r->node != nullptr) break;
        unmade.push_back(&*r);
    }
    std::reverse(unmade.begin(), unmade.end());
    const size_t first_recorded = waiting.size() >= unmade.size() ? waiting.size() - unmade.size() : 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
        const library_state::waiting_command &w = waiting[i];
        log_command command;
        command.action = w.action;
        command.xpath = w.xpath;
        command.to_xpath = w.to_xpath;
        command.position = w.position;
        xmlNodePtr made = nullptr;
        if (lib.change_log != nullptr) partial_update_log_command(lib.change_log, command, &made);
        if (i >= first_recorded && made != nullptr) unmade[i - first_recorded]->node = made;
    }
    waiting.clear();
}

}  // namespace

void change_log_settle() {
    waiting_settle();
    auto &pending = library().change_log_pending;
    for (const pending_copy &p : pending) copy_into(p);
    pending.clear();
}

void change_log_take_back_waiting() {
    auto &waiting = library().change_log_waiting;
    if (!waiting.empty()) waiting.pop_back();
}

bool change_log_holds_commands() {
    if (!library().change_log_waiting.empty()) return true;
    xmlNodePtr root = library().change_log ? xmlDocGetRootElement(library().change_log) : nullptr;
    for (xmlNodePtr c = root ? root->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "command")) return true;
    return false;
}

void change_log_before_change(xmlNodePtr node) {
    auto &pending = library().change_log_pending;
    if (pending.empty() || node == nullptr) return;
    // Many waiting copies (edits without a commit) are made at once rather
    // than searched on every change.
    if (pending.size() > 8) {
        change_log_settle();
        return;
    }
    for (size_t i = 0; i < pending.size();) {
        if (within(node, pending[i].second) || within(pending[i].second, node)) {
            copy_into(pending[i]);
            pending.erase(pending.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

void change_log_linked(xmlNodePtr node) {
    auto &pending = library().change_log_pending;
    if (pending.empty() || node == nullptr) return;
    bool inside = false;
    for (const pending_copy &p : pending) inside = inside || (p.second != node && within(node, p.second));
    if (!inside) return;
    // The copies around the new node are taken as they were before it came:
    // it leaves its place for the time of the copies.
    xmlNodePtr parent = node->parent, next = node->next;
    bool lifted = node->type == XML_ELEMENT_NODE && parent != nullptr;
    if (lifted) xmlUnlinkNode(node);
    for (size_t i = 0; i < pending.size();) {
        if (pending[i].second != node && (lifted ? within(parent, pending[i].second) : within(node, pending[i].second))) {
            copy_into(pending[i]);
            pending.erase(pending.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
    if (!lifted) return;
    if (next != nullptr)
        xmlAddPrevSibling(next, node);
    else
        xmlAddChild(parent, node);
}

void change_log_forget(xmlNodePtr command) {
    auto &pending = library().change_log_pending;
    for (size_t i = 0; i < pending.size();)
        if (pending[i].first->parent == command) pending.erase(pending.begin() + static_cast<long>(i));
        else ++i;
}

bool change_log_exists() { return library().change_log != nullptr; }

xmlDocPtr change_log_document() {
    if (!library().change_log_pending.empty() || !library().change_log_waiting.empty()) change_log_settle();
    return library().change_log;
}

int partial_update_log_command(xmlDocPtr log, const log_command &command, xmlNodePtr *appended) {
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
        if (command.data_node != nullptr) {
            copy = xmlDocCopyNode(command.data_node, log, 1);
        } else {
            copy = xml_fragment_root_copy(command.fragment, log).release();
        }
        if (copy == nullptr) {
            xmlFreeNode(node);
            return -1;
        }
        xmlNodePtr data = xmlNewDocNode(log, nullptr, BAD_CAST "data", nullptr);
        xmlAddChild(data, copy);
        xmlAddChild(node, data);
    }
    xmlAddChild(root, node);
    if (appended != nullptr) *appended = node;
    return 0;
}

namespace {

// A command without data waits to be made (its texts copied); any other
// comes after those waiting.
bool waits(const log_command &command) { return command.data_node == nullptr && command.fragment == nullptr; }

void wait(library_state::waiting_command command) {
    library().change_log_waiting.push_back(std::move(command));
    journal_logged(nullptr);
}

}  // namespace

void change_log_append(const log_command &command) {
    xmlDocPtr log = library().change_log;
    if (log == nullptr) return;
    if (waits(command)) {
        wait({command.action, command.xpath, command.to_xpath, command.position});
        return;
    }
    waiting_settle();
    xmlNodePtr appended = nullptr;
    if (command.data_node == nullptr || command.data_node->doc != config_document()) {
        if (partial_update_log_command(log, command, &appended) == 0) journal_logged(appended);
        return;
    }
    // A node of the configuration is copied only when the log is read or
    // the node changes: a commit discards the log unread.
    log_command without = command;
    without.data_node = nullptr;
    if (partial_update_log_command(log, without, &appended) != 0) return;
    xmlNodePtr data = xmlNewDocNode(log, nullptr, BAD_CAST "data", nullptr);
    if (data == nullptr) {
        xmlUnlinkNode(appended);
        xmlFreeNode(appended);
        return;
    }
    xmlAddChild(appended, data);
    library().change_log_pending.emplace_back(data, command.data_node);
    journal_logged(appended);
}

void change_log_append(log_command &&command) {
    if (library().change_log == nullptr || !waits(command)) {
        change_log_append(static_cast<const log_command &>(command));
        return;
    }
    wait({command.action, std::move(command.xpath), std::move(command.to_xpath), command.position});
}

void config_stamp_save(int session_id) { library().saved_stamp = config_stamp(session_id); }

namespace {

bool write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Level 9 gzip of `text` to `fd`; the descriptor stays open.
bool write_compressed(int fd, const char *text, size_t size) {
    int copy = dup(fd);
    if (copy < 0) return false;
    gzFile out = gzdopen(copy, "wb9");
    if (out == nullptr) {
        close(copy);
        return false;
    }
    bool ok = true;
    while (ok && size > 0) {
        unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        ok = gzwrite(out, text, chunk) == static_cast<int>(chunk);
        text += chunk;
        size -= chunk;
    }
    return gzclose(out) == Z_OK && ok;
}

std::string directory_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int config_save_atomic(int session_id, xmlDocPtr doc, const char *path, int compress) {
    if (doc == nullptr || path == nullptr || *path == '\0') {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Nothing to save or no file name");
        return -1;
    }
    xmlChar *text = nullptr;
    int size = 0;
    const char *encoding = doc->encoding ? reinterpret_cast<const char *>(doc->encoding) : nullptr;
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, encoding, 1);
    if (text == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to write the configuration for '%s'", path);
        return -1;
    }
    struct xml_text_deleter {
        void operator()(xmlChar *p) const { xmlFree(p); }
    };
    std::unique_ptr<xmlChar, xml_text_deleter> owned(text);

    // Only a regular file is ever replaced: a device, FIFO, socket or
    // directory at the path stays what it is. A symbolic link is itself
    // replaced by the new file (what it points to is never written).
    struct stat existing;
    mode_t mode = 0644;
    if (lstat(path, &existing) == 0) {
        if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                            "Unable to save the configuration to '%s': it exists and is not a regular file", path);
            return -1;
        }
        if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
        else if (stat(path, &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
    }

    // The new content goes to a file of its own beside the target and takes
    // the target's name only once it is wholly on disk: a failed save leaves
    // the old file as it was, and a link at the target is replaced, not
    // written through.
    std::string temporary = std::string(path) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to create a file beside '%s': %s", path,
                        std::strerror(errno));
        return -1;
    }
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && (compress != 0 ? write_compressed(fd, reinterpret_cast<const char *>(text), static_cast<size_t>(size))
                              : write_all(fd, reinterpret_cast<const char *>(text), static_cast<size_t>(size)));
    int saved_errno = errno;
    ok = ok && fsync(fd) == 0;
    if (ok) saved_errno = errno;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path) != 0) {
        if (ok) saved_errno = errno;
        unlink(temporary.c_str());
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to save the configuration to '%s': %s", path,
                        std::strerror(saved_errno != 0 ? saved_errno : EIO));
        return -1;
    }
    int directory = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return 0;
}
