#include "mgmtapi/core/write/change_log.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/encoding.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/support/file_io.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/support/strings.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/platform.h"

xmlDocPtr change_log_new(xmlDocPtr config) {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    if (doc == nullptr) return nullptr;
    // The configuration's names are interned once: the log's copies of its
    // elements take them from the same dictionary instead of duplicating each.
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
    library().change_log = change_log_new(config);
}

int change_log_discard() {
    library().change_log_pending.clear();
    library().change_log_waiting.clear();
    if (library().change_log != nullptr) xmlFreeDoc(library().change_log);
    library().change_log = nullptr;
    return 0;
}

void change_log_replace(xmlDocPtr log) {
    change_log_discard();
    library().change_log = log;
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
        if (data == nullptr) {
            xmlFreeNode(copy);
            xmlFreeNode(node);
            return -1;
        }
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

// Where a save streams its text: the temporary file, through level 9 gzip
// when compressed (the deflate of zlib's gzip files, its output written by
// the file operations). `error` keeps the errno of the first failure.
struct save_sink {
    int fd = -1;
    bool compressed = false;
    z_stream zip{};
    bool zip_open = false;
    std::vector<unsigned char> out;
    size_t pending = 0;  // plain bytes in `out` not yet written
    int error = 0;
    bool unwritable = false;  // libxml2 could not make the text (an encoding, memory)

    ~save_sink() {
        if (zip_open) deflateEnd(&zip);
    }
    bool untextable() {
        unwritable = true;
        return fail(ENOMEM);
    }
    bool fail(int code) {
        if (error == 0) error = code != 0 ? code : EIO;
        return false;
    }
    bool start(int descriptor, bool compress) {
        fd = descriptor;
        compressed = compress;
        out.resize(1u << 16);
        if (!compressed) return true;
        // 15 window bits + 16: a gzip wrapper, as zlib's own gzip files.
        if (deflateInit2(&zip, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return untextable();
        zip_open = true;
        return true;
    }
    bool deflate_some(const char *data, size_t size, int flush) {
        zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        zip.avail_in = static_cast<uInt>(size);
        do {
            zip.next_out = out.data();
            zip.avail_out = static_cast<uInt>(out.size());
            int status = deflate(&zip, flush);
            if (status == Z_STREAM_ERROR) return fail(EIO);
            size_t made = out.size() - zip.avail_out;
            if (made > 0 && !file_write_all(fd, out.data(), made)) return fail(errno);
            if (status == Z_STREAM_END) return true;
        } while (zip.avail_out == 0 || zip.avail_in > 0 || flush == Z_FINISH);
        return true;
    }
    // Plain text is gathered into blocks of `out`'s size: libxml2 hands
    // over a few kilobytes at a time.
    bool put(const char *data, size_t size) {
        if (error != 0) return false;
        if (compressed) return deflate_some(data, size, Z_NO_FLUSH);
        if (pending + size > out.size()) {
            if (!flush_pending()) return false;
            if (size >= out.size()) return file_write_all(fd, data, size) || fail(errno);
        }
        std::memcpy(out.data() + pending, data, size);
        pending += size;
        return true;
    }
    bool flush_pending() {
        size_t size = std::exchange(pending, 0);
        return size == 0 || file_write_all(fd, out.data(), size) || fail(errno);
    }
    bool finish() {
        if (error != 0) return false;
        return compressed ? deflate_some(nullptr, 0, Z_FINISH) : flush_pending();
    }
};

int sink_write(void *context, const char *buffer, int size) {
    if (size <= 0) return 0;
    return static_cast<save_sink *>(context)->put(buffer, static_cast<size_t>(size)) ? size : -1;
}

int sink_close(void *) { return 0; }


// The formatted text of `doc` in its own encoding, streamed to `sink`
// (libxml2's formatted file output). False when libxml2 or the sink failed.
bool stream_document(xmlDocPtr doc, save_sink &sink) {
    const char *encoding = doc->encoding ? reinterpret_cast<const char *>(doc->encoding) : nullptr;
    xmlCharEncodingHandlerPtr encoder = nullptr;
    if (encoding != nullptr && (encoder = xmlFindCharEncodingHandler(encoding)) == nullptr) return sink.untextable();
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(sink_write, sink_close, &sink, encoder);
    if (buffer == nullptr) return sink.untextable();
    // libxml2's own report of a write the sink refused is left out: the save
    // names the cause the system gave.
    const libxml_io_report_filter refused(
        [](const xmlError *, const void *context) { return static_cast<const save_sink *>(context)->error != 0; },
        &sink);
    // The buffer is released by the call, whatever its outcome; -1 is its
    // one failure value. An encoder's buffer that could not grow drops text
    // and the call goes on: a failed allocation fails the save.
    const unsigned long failures = libxml_memory_failures();
    const bool written = xmlSaveFormatFileTo(buffer, doc, encoding, 1) != -1 && libxml_memory_failures() == failures;
    if (!written && sink.error == 0) sink.untextable();
    return written && sink.finish();
}

// The process's file-creation mask as the system reports it; 077 (owner
// only) when it cannot be read without changing it.
mode_t creation_mask() {
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 077;
    char line[256];
    mode_t mask = 077;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        unsigned value = 0;
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
            mask = static_cast<mode_t>(value & 0777);
            break;
        }
    }
    std::fclose(status);
    return mask;
}

// The temporary file of one save. Where the file system allows it the file
// has no name until its content is on disk (a save killed before that
// leaves nothing); elsewhere it has a marked name beside the target from
// the start (file_io.h). Either way it is locked while the save lives, so
// that the next save removes it if a kill left it.
struct save_temporary {
    const file_operations &ops = file_ops();
    std::string target, name;  // name: empty while the file has none
    int fd = -1;
    int held = -1;  // a second descriptor that keeps the lock from the close to the rename
    bool unnamed = false;
    bool at_target = false;  // linked at the target's own name (there was none)

    ~save_temporary() {
        if (fd >= 0) ops.close(fd);
        if (!name.empty()) unlink(name.c_str());
        if (held >= 0) ::close(held);
    }
    // `mode` 0: the system's mode for a new file (the umask applied).
    bool create(mode_t mode) {
        const mode_t wanted = mode != 0 ? mode : (0666 & ~creation_mask());
        struct stat proc;
        if (stat("/proc/self/fd", &proc) == 0) {
            fd = ops.open(file_directory_of(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                          mode != 0 ? 0600 : 0666);
            if (fd >= 0) {
                unnamed = true;
                file_hold_temporary(fd, nullptr);  // no other process can reach it yet
                return mode == 0 || ops.fchmod(fd, mode) == 0;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
        }
        // A removal of stale temporaries may take a new file before its lock
        // is held: then another is made.
        for (unsigned attempt = 0; attempt < 16; ++attempt) {
            name = file_save_temporary_name(target, true);
            fd = ops.mkstemp(name.data());
            if (fd < 0) {
                name.clear();
                return false;
            }
            if (file_hold_temporary(fd, name.c_str())) return ops.fchmod(fd, wanted) == 0;
            ops.close(fd);
            fd = -1;
            name.clear();  // not ours to remove any more
        }
        errno = EEXIST;
        return false;
    }
    // Gives the written file a name beside the target (the target's own
    // when there is none yet): the data are on disk first.
    bool name_it(bool target_exists) {
        if (!unnamed) return true;
        const std::string handle = "/proc/self/fd/" + std::to_string(fd);
        if (!target_exists) {
            if (ops.linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                unnamed = false;
                at_target = true;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        for (unsigned attempt = 0; attempt < 64; ++attempt) {
            std::string candidate = file_save_temporary_name(target, false);
            if (ops.linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                name = std::move(candidate);
                unnamed = false;
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    bool close_it() {
        int descriptor = fd;
        fd = -1;
        if (!name.empty()) held = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
        if (ops.close(descriptor) == 0) return true;
        // A new file whose close failed is not left at the target.
        int kept = errno;
        if (at_target) unlink(target.c_str());
        errno = kept;
        return false;
    }
    // The named file takes the target's name (nothing to do when it was
    // linked there).
    bool install() {
        if (name.empty()) return true;
        if (ops.rename(name.c_str(), target.c_str()) != 0) return false;
        name.clear();
        return true;
    }
};

// The folder's entry of a renamed or linked file reaches the disk.
// `folder` is made before the file is installed: nothing after the install
// may fail for want of memory, which would answer a failure over the new file.
bool sync_directory(const std::string &folder) {
    const file_operations &ops = file_ops();
    int directory = ops.open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) return false;
    if (ops.fsync(directory) != 0) {
        int kept = errno;
        ops.close(directory);
        errno = kept;
        return false;
    }
    ops.close(directory);
    return true;
}

}  // namespace

int config_save_atomic(int session_id, xmlDocPtr doc, const char *path, int compress, std::string *cause,
                       bool *in_place) {
    if (in_place != nullptr) *in_place = false;
    const auto because = [cause](const char *text) {
        if (cause != nullptr) *cause = text;
        return text;
    };
    if (doc == nullptr || path == nullptr || *path == '\0') {
        because("nothing to save or no file name");
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Nothing to save or no file name");
        return -1;
    }
    // Only a regular file is ever replaced: a device, FIFO, socket or
    // directory at the path stays what it is. A symbolic link is itself
    // replaced by the new file (what it points to is never written). A
    // replaced file keeps its permission bits (those of what a link points
    // to), never the set-user-id, set-group-id or sticky bit; a new one gets
    // the system's (the umask applied): a configuration holds enciphered
    // secrets.
    struct stat existing;
    mode_t mode = 0;
    bool exists = false;
    if (lstat(path, &existing) == 0) {
        exists = true;
        if (!S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to save the configuration to '%s': %s", path,
                            because("it exists and is not a regular file"));
            return -1;
        }
        if (S_ISREG(existing.st_mode)) mode = existing.st_mode & 0777;
        else if (stat(path, &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 0777;
    }

    // The new content goes to a file of its own beside the target and takes
    // the target's name only once it is wholly on disk: a failed save leaves
    // the old file as it was, and a link at the target is replaced, not
    // written through. Each failure names the cause its call reported.
    file_remove_stale_temporaries(path);
    const std::string folder = file_directory_of(path);
    save_temporary temporary;
    temporary.target = path;
    if (!temporary.create(mode)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to create a file beside '%s': %s", path,
                        because(std::strerror(errno)));
        return -1;
    }
    save_sink sink;
    if (!sink.start(temporary.fd, compress != 0) || !stream_document(doc, sink)) {
        if (sink.unwritable) {
            because("its text could not be made (an encoding libxml2 lacks, or no memory)");
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to write the configuration for '%s'", path);
        } else
            mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to save the configuration to '%s': %s", path,
                            because(std::strerror(sink.error)));
        return -1;
    }
    const file_operations &ops = file_ops();
    if (ops.fsync(temporary.fd) != 0 || !temporary.name_it(exists) || !temporary.close_it() || !temporary.install()) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Unable to save the configuration to '%s': %s", path,
                        because(std::strerror(errno)));
        return -1;
    }
    if (in_place != nullptr) *in_place = true;
    if (!sync_directory(folder)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL,
                        "The configuration was written to '%s', but its folder could not be synced to disk: %s", path,
                        because(std::strerror(errno)));
        return -1;
    }
    return 0;
}
