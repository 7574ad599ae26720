#include "mgmtapi/core/write/schema_validation.h"

#include <dirent.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "mgmtapi/core/support/entry_guard.h"
#include "mgmtapi/core/support/error_list.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/write/feature_validation.h"
#include "mgmtapi/core/write/section_singletons.h"
#include "mgmtapi/core/sections/dispatch_tables.h"
#include "mgmtapi/core/sections/schema_files.h"
#include "mgmtapi/core/sections/startup_sections.h"
#include "mgmtapi/core/sections/validator_table.h"
#include "mgmtapi/core/support/xml_input.h"
#include "mgmtapi/platform/library_platform.h"

namespace {


struct parser_ctxt_deleter {
    void operator()(xmlSchemaParserCtxt *ctxt) const { xmlSchemaFreeParserCtxt(ctxt); }
};
struct valid_ctxt_deleter {
    void operator()(xmlSchemaValidCtxt *ctxt) const { xmlSchemaFreeValidCtxt(ctxt); }
};


// The errors one compilation reports, counted on their way to the handler
// in force. libxml2 may hand back a schema built from a document or pattern
// cut short by a failed allocation; only the reports tell.
struct compile_watch {
    int errors = 0;
    xmlStructuredErrorFunc forward = nullptr;
    void *forward_context = nullptr;
};

void compile_report(compile_watch &watch, libxml_error_ptr error) {
    if (error != nullptr && error->level >= XML_ERR_ERROR) ++watch.errors;
    if (watch.forward != nullptr) watch.forward(watch.forward_context, error);
}
#if LIBXML_VERSION >= 21200
void compile_error_cb(void *watch, const xmlError *error) { compile_report(*static_cast<compile_watch *>(watch), error); }
#else
void compile_error_cb(void *watch, xmlError *error) { compile_report(*static_cast<compile_watch *>(watch), error); }
#endif

// The compiled schema of `path`, or nullptr when its compilation reported
// an error (a schema compiled under a failed allocation is never used).
unique_schema compile_schema(const std::string &path) {
    compile_watch watch;
    watch.forward = xmlStructuredError;
    watch.forward_context = xmlStructuredErrorContext;
    std::unique_ptr<xmlSchemaParserCtxt, parser_ctxt_deleter> parser(xmlSchemaNewParserCtxt(path.c_str()));
    if (!parser) return nullptr;
    // The schema parser's own reports, and those of the parse of its files,
    // which go to the thread's handler.
    xmlSchemaSetParserStructuredErrors(parser.get(), compile_error_cb, &watch);
    xmlSetStructuredErrorFunc(&watch, compile_error_cb);
    unique_schema schema(xmlSchemaParse(parser.get()));
    xmlSetStructuredErrorFunc(watch.forward_context, watch.forward);
    if (watch.errors != 0) schema.reset();
    return schema;
}

// The compiled schema of `path`, owned by the cache or by `owned`.
xmlSchemaPtr schema_for(const std::string &path, unique_schema &owned) {
    if (!library().schema_cache_enabled) {
        owned = compile_schema(path);
        return owned.get();
    }
    auto found = library().schema_cache.find(path);
    if (found != library().schema_cache.end()) return found->second.get();
    unique_schema schema = compile_schema(path);
    xmlSchemaPtr raw = schema.get();
    if (raw != nullptr) library().schema_cache.emplace(path, std::move(schema));
    return raw;
}

bool ends_with(const std::string &text, char c) { return !text.empty() && text.back() == c; }

std::string registry_file(const schema_entry &entry) {
    return entry.directory + (ends_with(entry.directory, '/') ? "" : "/") + entry.base_name + ".xsd";
}

const schema_entry *registry_find(const std::string &base_name) {
    const schema_registry &registry = library().registry;
    auto found = registry.by_name.find(base_name);
    return found == registry.by_name.end() ? nullptr : &registry.entries[found->second];
}

// "Element 'name'" at the start of a libxml2 message.
bool leading_element_name(const char *message, std::string &name, const char **after) {
    const char *prefix = "Element '";
    if (std::strncmp(message, prefix, std::strlen(prefix)) != 0) return false;
    const char *p = message + std::strlen(prefix);
    const char *start = p;
    while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || *p == '-') ++p;
    if (p == start || p - start > 127 || *p != '\'') return false;
    name.assign(start, static_cast<size_t>(p - start));
    *after = p + 1;
    return true;
}

// A type message about an element whose value was reported just before says
// nothing new; alone it is the only report of a bad value and is kept.
bool repeats_previous_element(int session_id, const std::string &message) {
    mgmt_err_list *list = session_error_list(session_id);
    if (list == nullptr || list->tail == nullptr) return false;
    size_t end = message.find("': ");
    if (message.rfind("Element '", 0) != 0 || end == std::string::npos) return false;
    return std::strncmp(list->tail->text, message.c_str(), end + 1) == 0;
}

std::string rewrite_schema_message(const std::string &message, int code) {
    std::string name;
    const char *after = nullptr;
    if (code == MGMT_ERR_SCHEMA_MAXLENGTH) {
        size_t at = message.find("The value has");
        int length = 0, maximum = 0;
        if (leading_element_name(message.c_str(), name, &after) && at != std::string::npos &&
            std::sscanf(message.c_str() + at,
                        "The value has a length of '%d'; this exceeds the allowed maximum length of '%d'",
                        &length, &maximum) == 2) {
            char text[512];
            std::snprintf(text, sizeof text,
                          "The element \"%s\" has a length of %d, which exceeds the maximum length of %d.",
                          name.c_str(), length, maximum);
            return text;
        }
    } else if (code == MGMT_ERR_SCHEMA_TYPE && message.find("positiveInteger") != std::string::npos) {
        int value = 0;
        char close = 0;
        if (leading_element_name(message.c_str(), name, &after) && std::strncmp(after, ": '", 3) == 0 &&
            std::sscanf(after + 3, "%d%c", &value, &close) == 2 && close == '\'') {
            char text[512];
            std::snprintf(text, sizeof text,
                          "The element \"%s\" has an invalid value of '%d'.  It must be a positive integer.",
                          name.c_str(), value);
            return text;
        }
    }
    return message;
}

bool is_xsd_name(const std::string &name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".xsd") == 0;
}

// File systems that hold no files of their own: the kernel's views of
// processes, devices and settings.
bool pseudo_file_system(const std::string &path) {
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:      // devpts
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x64626720:  // debugfs
    case 0x73636673:  // securityfs
    case 0x74726163:  // tracefs
    case 0xcafe4a11:  // bpf
    case 0x62656570:  // configfs
    case 0x6e736673:  // nsfs
    case 0x50495045:  // pipefs
    case 0x534f434b:  // sockfs
        return true;
    default:
        return false;
    }
}

// A walk of one schema tree: its real path, its file system, and the
// directories already listed by device and inode, so that neither a
// symbolic link nor a mount point leads out of the tree's file system, nor
// back into a directory listed before (a loop).
struct tree_walk {
    struct key_hash {
        size_t operator()(const std::pair<dev_t, ino_t> &key) const {
            return std::hash<unsigned long long>()(static_cast<unsigned long long>(key.first) * 0x9E3779B97F4A7C15ull ^
                                                   static_cast<unsigned long long>(key.second));
        }
    };
    std::string root_real;
    dev_t root_device = 0;
    std::unordered_set<std::pair<dev_t, ino_t>, key_hash> visited;

    // Starts at `root`; false when it is not a directory of a file system
    // that holds files.
    bool begin(const std::string &root) {
        char *real = realpath(root.c_str(), nullptr);
        if (real == nullptr) return false;
        root_real = real;
        std::free(real);
        struct stat st;
        if (stat(root_real.c_str(), &st) != 0 || pseudo_file_system(root_real)) return false;
        root_device = st.st_dev;
        return enter(root);
    }
    // True, once, for a directory inside the tree not listed yet.
    bool enter(const std::string &path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            char *real = realpath(path.c_str(), nullptr);
            if (real == nullptr) return false;
            const std::string target = real;
            std::free(real);
            bool inside = target == root_real || root_real == "/" ||
                          (target.compare(0, root_real.size(), root_real) == 0 && target[root_real.size()] == '/');
            if (!inside || stat(path.c_str(), &st) != 0) return false;
        }
        return S_ISDIR(st.st_mode) && st.st_dev == root_device && visited.insert({st.st_dev, st.st_ino}).second;
    }
};

std::string child_path(const std::string &directory, const std::string &name) {
    return directory + (ends_with(directory, '/') ? "" : "/") + name;
}

// True when the directory or one at most `levels` below it holds an XSD
// file; stops at the first one.
bool tree_holds_xsd(tree_walk &walk, const std::string &directory, int levels) {
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (!found) {
        struct dirent *entry = readdir(listing);
        if (entry == nullptr) break;
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = child_path(directory, name);
        if (is_xsd_name(name))
            found = true;
        else if (levels > 0 && walk.enter(path))
            found = tree_holds_xsd(walk, path, levels - 1);
    }
    closedir(listing);
    return found;
}

bool directory_holds_xsd(const std::string &directory) {
    tree_walk walk;
    return walk.begin(directory) && tree_holds_xsd(walk, directory, 8);
}

int registry_scan(int session_id, tree_walk &walk, const std::string &directory, schema_registry &reg) {
    DIR *listing = opendir(directory.c_str());
    if (listing == nullptr) return static_cast<int>(reg.entries.size());
    while (reg.entries.size() < SCHEMA_REGISTRY_MAX) {
        struct dirent *entry = readdir(listing);
        if (entry == nullptr) break;
        std::string name = entry->d_name;
        size_t xsd = name.find(".xsd");
        if (xsd != std::string::npos) {
            std::string base = name.substr(0, xsd);
            if (!reg.by_name.emplace(base, reg.entries.size()).second) {
                mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Duplicate XSD file found: %s%s",
                                child_path(directory, "").c_str(), name.c_str());
                closedir(listing);
                return 0;
            }
            reg.entries.push_back({directory, base});
        } else if (name != "." && name != "..") {
            std::string path = child_path(directory, name);
            if (walk.enter(path)) registry_scan(session_id, walk, path, reg);
        }
    }
    closedir(listing);
    return static_cast<int>(reg.entries.size());
}

}  // namespace

void schema_cache_enable(bool enabled) {
    library().schema_cache_enabled = enabled;
    library().schema_choices.clear();
    if (!enabled) {
        library().schema_contexts.clear();
        library().schema_cache.clear();
    }
}

const schema_registry &schema_registry_current() { return library().registry; }

namespace {

// Whether the directory or a directory directly inside it holds an XSD file,
// as a schema directory does (its files, or one folder per area): a folder
// that does not (the root directory, a home) is refused before any walk.
bool looks_like_schema_directory(const std::string &directory) {
    tree_walk walk;
    return walk.begin(directory) && tree_holds_xsd(walk, directory, 1);
}

}  // namespace

int schema_registry_scan(int session_id, const std::string &directory, schema_registry &reg) {
    if (!looks_like_schema_directory(directory)) return static_cast<int>(reg.entries.size());
    tree_walk walk;
    if (!walk.begin(directory)) return static_cast<int>(reg.entries.size());
    return registry_scan(session_id, walk, directory, reg);
}

int schema_registry_init(int session_id) {
    if (library().registry.built) return 1;
    library().registry.built = true;
    library().schema_choices.clear();
    library().show_validation_times = std::getenv("SHOW_VALIDATION_TIMES") != nullptr;
    const char *location = mgmtapi_get_schema_location();
    if (schema_registry_scan(session_id, location, library().registry) == 0) {
        library().registry = schema_registry{};
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "No XSD files found.");
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "No XSD file in schema directory '%s'", location);
        return 0;
    }
    return 1;
}

void schema_registry_free() {
    library().registry = schema_registry{};
    library().schema_choices.clear();
    library().schema_contexts.clear();
    library().schema_cache.clear();
}

std::string schema_file_for_xpath(const char *xpath) {
    if (xpath == nullptr || *xpath == '\0') return {};
    std::string copy = xpath;
    if (copy != section_group_xpath()) copy = without_section_group(copy);
    for (size_t slash = copy.rfind('/'); slash != std::string::npos; slash = copy.rfind('/')) {
        std::string step = copy.substr(slash + 1);
        step = step.substr(0, step.find('['));
        if (const schema_entry *entry = registry_find(step)) return registry_file(*entry);
        if (const char *alias = schema_step_alias(step); alias != nullptr && !library().registry.entries.empty()) {
            const schema_entry *entry = registry_find(alias);
            const std::string &dir = entry ? entry->directory : library().registry.entries.front().directory;
            return dir + (ends_with(dir, '/') ? "" : "/") + alias + ".xsd";
        }
        copy.erase(slash);
    }
    if (!copy.empty())
        if (const schema_entry *entry = registry_find(copy)) return registry_file(*entry);
    return {};
}

std::string schema_file_for_section(const std::string &name) {
    const schema_entry *entry = registry_find(name);
    // A section whose file carries another name ("common-logging" lives in
    // common-log.xsd) is found by that name.
    if (entry == nullptr)
        if (const char *alias = schema_step_alias(name)) entry = registry_find(alias);
    return entry ? registry_file(*entry) : std::string();
}

std::string schema_wrapper_for_root(const std::string &xsd_path, const std::string &root) {
    if (schema_validated_as_given(xsd_path)) return {};
    std::string base = xsd_path.substr(0, xsd_path.find(".xsd"));
    size_t slash = base.rfind('/');
    if (slash == std::string::npos) return {};
    base = base.substr(slash + 1);
    if (root == base || root_validated_as_given(root)) return {};
    return base;
}

std::string schema_wrapper_name(const std::string &xsd_path, const char *fragment) {
    if (fragment == nullptr) return {};
    const std::string text = fragment;

    size_t from = 0;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        char next = text[i + 1];
        if (text[i] == '<' && ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
            from = i;
            break;
        }
    }
    size_t open = text.find('<', from);
    size_t close = text.find('>', from);
    if (open == std::string::npos || close == std::string::npos) return {};
    if (close > 0 && text[close - 1] == '/') --close;
    size_t end = open + 1;
    while (end < close && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r') ++end;
    std::string root = text.substr(open + 1, end > open + 1 ? end - open - 1 : 0);
    if (schema_validated_as_given(xsd_path)) return {};
    return schema_wrapper_for_root(xsd_path, root);
}

std::string schema_wrap_fragment(const std::string &xsd_path, const char *fragment) {
    std::string wrapper = schema_wrapper_name(xsd_path, fragment);
    if (wrapper.empty()) return fragment ? fragment : "";
    return "<" + wrapper + ">\n" + fragment + "</" + wrapper + ">\n";
}

namespace {

// What the error callback of one validation knows.
struct validation_run {
    int session_id;
    bool whole_configuration;
    xmlNodePtr wrapper;  // the element added around the fragment, or nullptr
    std::string remedy;  // added to a misfit of the fragment's root, or empty
};

// The names of an XPath's steps, predicates left out:
// "/a/b[name='x/y']/c" gives a, b, c.
std::vector<std::string> step_names(const char *xpath) {
    std::vector<std::string> names(1);
    int depth = 0;
    char quote = 0;
    for (const char *p = xpath; *p != '\0'; ++p) {
        const char c = *p;
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (depth > 0) {
            if (c == '\'' || c == '"') quote = c;
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        } else if (c == '[') {
            ++depth;
        } else if (c == '/') {
            if (!names.back().empty()) names.emplace_back();
        } else {
            names.back() += c;
        }
    }
    if (names.back().empty()) names.pop_back();
    return names;
}

// A fragment written below the element its schema validates (one field of
// an item or of a settings block) cannot stand alone: the remedy names the
// element to send whole, the item of a list or the block itself.
std::string lone_field_remedy(const char *xpath, const std::string &wrapper) {
    if (xpath == nullptr || wrapper.empty()) return {};
    const std::vector<std::string> steps = step_names(xpath);
    size_t at = steps.size();
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i] == wrapper) at = i;
    if (at + 1 >= steps.size()) return {};
    const bool list = wrapper.size() > 5 && wrapper.compare(wrapper.size() - 5, 5, "-list") == 0;
    if (list && at + 2 == steps.size()) return {};  // an item at its own XPath
    const std::string &whole = list ? steps[at + 1] : wrapper;
    return " To change one field, send the whole <" + whole + "> element to its own XPath.";
}

// The path of an element inside the fragment as the caller wrote it.
std::string fragment_path(const validation_run &run, xmlNodePtr node) {
    if (node == nullptr || node == run.wrapper || node->type != XML_ELEMENT_NODE) return {};
    xmlChar *path = xmlGetNodePath(node);
    std::string text = path ? reinterpret_cast<const char *>(path) : "";
    xmlFree(path);
    if (run.wrapper != nullptr) {
        std::string prefix = "/" + std::string(reinterpret_cast<const char *>(run.wrapper->name));
        if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    }
    return text;
}

void record_schema_error(const validation_run &run, libxml_error_ptr error) {
    if (error == nullptr || error->level == XML_ERR_NONE || error->level == XML_ERR_WARNING ||
        error->code == 0 || error->message == nullptr)
        return;
    std::string message = error->message;
    if (!message.empty() && message.back() == '\n') message.pop_back();
    if (message.find("is not a valid value of the local atomic type") != std::string::npos &&
        repeats_previous_element(run.session_id, message))
        return;
    int code = MGMT_ERR_SCHEMA_OTHER;
    if (message.find("facet 'maxLength'") != std::string::npos)
        code = MGMT_ERR_SCHEMA_MAXLENGTH;
    else if (message.find("is not a valid value of the atomic type") != std::string::npos)
        code = MGMT_ERR_SCHEMA_TYPE;
    message = rewrite_schema_message(message, code);
    xmlNodePtr node = static_cast<xmlNodePtr>(error->node);
    if (!run.remedy.empty() && node != nullptr && (node == run.wrapper || node->parent == run.wrapper) &&
        message.find("Expected is") != std::string::npos)
        message += run.remedy;
    if (run.whole_configuration) message = "Error line " + std::to_string(error->line) + ":" + message;
    // The validated document has the wrapper's line in front of the fragment.
    int line = error->line + (run.wrapper != nullptr ? 1 : 0);
    std::string path = fragment_path(run, node);
    mgmt_err_schema(run.session_id, code, line, message.c_str(), path.empty() ? nullptr : path.c_str());
}

#if LIBXML_VERSION >= 21200
void run_error_cb(void *run, const xmlError *error) {
#else
void run_error_cb(void *run, xmlError *error) {
#endif
    libxml_note_error(error);
    guarded_callback([&] { record_schema_error(*static_cast<validation_run *>(run), error); });
}

}  // namespace

void schema_error_cb(void *session, libxml_error_ptr error) {
    libxml_note_error(error);
    guarded_callback([&] {
        validation_run run{static_cast<int>(reinterpret_cast<intptr_t>(session)), false, nullptr, {}};
        record_schema_error(run, error);
    });
}

void timer_start(timer_value *start) {
    if (start == nullptr) return;
    struct timeval now;
    gettimeofday(&now, nullptr);
    start->seconds = now.tv_sec;
    start->microseconds = now.tv_usec;
}

int elapsed_ms(const timer_value *start) {
    if (start == nullptr) return 0;
    timer_value now;
    timer_start(&now);
    return static_cast<int>((now.seconds - start->seconds) * 1000 +
                            (now.microseconds - start->microseconds) / 1000);
}

namespace {

const char *root_name(xmlDocPtr fragment) {
    xmlNodePtr root = fragment ? xmlDocGetRootElement(fragment) : nullptr;
    return root ? reinterpret_cast<const char *>(root->name) : "";
}

std::string choose_schema(const char *xpath, xmlDocPtr fragment) {
    if (const char *fixed = schema_fixed_file(xpath))
        return std::string(mgmtapi_get_schema_location()) + "/" + fixed;
    std::string xsd = schema_file_for_xpath(xpath);
    // A new section given at its parent (the parent may hold no schema of
    // its own, or one that does not declare its sections, as the section
    // group does) is validated against the section's own file.
    const std::string root = root_name(fragment);
    if (xsd.empty() || (xpath != nullptr && xpath == section_group_xpath() && root != "system-parameters")) {
        std::string own = schema_file_for_section(root);
        if (!own.empty() || xsd.empty()) xsd = own;
    }
    return xsd;
}

// Puts a wrapper element around the fragment's root for the time of one
// validation: a node is added, no text is spliced.
class wrapping {
public:
    wrapping(xmlDocPtr fragment, const std::string &name) : fragment_(fragment) {
        if (name.empty()) return;
        wrapper_ = xmlNewDocNode(fragment, nullptr, BAD_CAST name.c_str(), nullptr);
        if (wrapper_ == nullptr) return;
        root_ = xmlDocSetRootElement(fragment, wrapper_);
        xmlAddChild(wrapper_, root_);
    }
    ~wrapping() {
        if (wrapper_ == nullptr) return;
        xmlUnlinkNode(root_);
        xmlDocSetRootElement(fragment_, root_);
        xmlFreeNode(wrapper_);
    }
    wrapping(const wrapping &) = delete;
    wrapping &operator=(const wrapping &) = delete;
    bool failed(const std::string &name) const { return !name.empty() && wrapper_ == nullptr; }
    xmlNodePtr wrapper() const { return wrapper_; }

private:
    xmlDocPtr fragment_;
    xmlNodePtr wrapper_ = nullptr;
    xmlNodePtr root_ = nullptr;
};

// An exact validator row with a validator serves the section a fragment
// of this root writes (the release version, the web certificate).
bool served_by_validator_row(const char *root) {
    const feature_validator *table = validator_table();
    for (uint16_t row : validator_rows_for(root))
        if (table[row].exact && table[row].validate != nullptr) return true;
    return false;
}

// Validates `element` (the document's root when nullptr) against `xsd`;
// 0 valid, 1 refused, 8 schema errors.
int validate_with_schema(int session_id, const std::string &xsd, xmlDocPtr doc, xmlNodePtr element, bool whole,
                         const std::string &wrapper_name, const std::string &remedy = {}) {
    unique_schema owned;
    xmlSchemaPtr schema = schema_for(xsd, owned);
    if (schema == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_FORMAT, "Failed to parse schema '%s'.", xsd.c_str());
        return 1;
    }
    // A cached schema keeps its context from one validation to the next.
    std::unique_ptr<xmlSchemaValidCtxt, valid_ctxt_deleter> own_context;
    xmlSchemaValidCtxtPtr context = nullptr;
    if (owned == nullptr) {
        auto &kept = library().schema_contexts[schema];
        if (!kept) kept.reset(xmlSchemaNewValidCtxt(schema));
        context = kept.get();
    } else {
        own_context.reset(xmlSchemaNewValidCtxt(schema));
        context = own_context.get();
    }
    wrapping wrapped(doc, element == nullptr ? wrapper_name : std::string());
    if (context == nullptr || wrapped.failed(element == nullptr ? wrapper_name : std::string())) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to create a validation context");
        return 1;
    }
    validation_run run{session_id, whole, wrapped.wrapper(), wrapped.wrapper() != nullptr ? remedy : std::string()};
    xmlSchemaSetValidStructuredErrors(context, run_error_cb, &run);
    mgmt_err_list *list = session_error_list(session_id);
    int before = list ? list->count : 0;
    int answer = element == nullptr ? xmlSchemaValidateDoc(context, doc) : xmlSchemaValidateOneElement(context, element);
    xmlSchemaSetValidStructuredErrors(context, nullptr, nullptr);
    // Errors that were all filtered out do not make the fragment invalid.
    if (answer != 0 && list != nullptr && list->count > before) return 8;
    return 0;
}

// A section of a whole configuration validated by its own file where it
// stands; 0 valid, 1 refused, 8 schema errors.
int validate_section(int session_id, xmlDocPtr configuration, xmlNodePtr node, const std::string &xsd) {
    const std::string name = reinterpret_cast<const char *>(node->name);
    std::string wrapper = schema_wrapper_for_root(xsd, name);
    if (wrapper.empty()) return validate_with_schema(session_id, xsd, configuration, node, true, wrapper);
    // The file declares another root: the section is checked as a fragment
    // of its own, wrapped as when it is written alone.
    unique_doc copy(xmlNewDoc(BAD_CAST "1.0"));
    xmlNodePtr taken = copy ? xmlDocCopyNode(node, copy.get(), 1) : nullptr;
    if (taken == nullptr) {
        mgmt_err_printf(session_id, MGMT_ERR_NOMEM, "Unable to create a validation context");
        return 1;
    }
    xmlDocSetRootElement(copy.get(), taken);
    return validate_with_schema(session_id, xsd, copy.get(), nullptr, true, wrapper);
}

// An element no schema describes is known where it sits when a row names
// it: a section the start-up adds, one an exact validator row serves, one
// a dispatch row is keyed on.
bool known_without_schema(const std::string &path, const char *name) {
    if (served_by_validator_row(name)) return true;
    for (const startup_section &row : startup_section_rows())
        if (path == row.xpath) return true;
    const int hook = hook_row_at(path), object = object_row_at(path);
    return (hook >= 0 && path == hook_table_row(hook)->xpath_key) ||
           (object >= 0 && path == object_table_row(object)->xpath_key);
}

// The elements below `parent` (at `path`), in one walk: a section a schema
// describes is validated by it, wherever it sits; an element that holds
// sections of rows (the section group, the wireless controller) is walked
// into; one a row knows is left to it; any other is refused, as an add of
// it would be. Each stands once in its parent.
int validate_children(int session_id, xmlDocPtr configuration, xmlNodePtr parent, const std::string &path);

// One element of that walk, at `at`.
int validate_child(int session_id, xmlDocPtr configuration, xmlNodePtr node, const std::string &at) {
    const char *name = reinterpret_cast<const char *>(node->name);
    if (std::string xsd = schema_file_for_section(name); !xsd.empty())
        return validate_section(session_id, configuration, node, xsd);
    if (at == section_group_xpath() || path_holds_rows(at))
        return validate_children(session_id, configuration, node, at);
    if (known_without_schema(at, name)) return 0;
    mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Unable to determine xsd file for \"%s\"", at.c_str());
    return 1;
}

int validate_children(int session_id, xmlDocPtr configuration, xmlNodePtr parent, const std::string &path) {
    int result = 0;
    std::unordered_set<std::string_view> seen;
    for (xmlNodePtr node = parent->children; node != nullptr && result != 1; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) continue;
        const char *name = reinterpret_cast<const char *>(node->name);
        if (!seen.insert(name).second) {
            refuse_second_section(session_id, node);
            return 1;
        }
        const std::string at = path + "/" + name;
        const int answer = validate_child(session_id, configuration, node, at);
        if (answer == 1 || (answer == 8 && result == 0)) result = answer;
    }
    return result;
}

// A write at a place no schema describes, judged as the walk of a whole
// configuration judges that place (as part of /profile): a container as its
// parts, each by its own schema; a section the start-up adds or a row is
// keyed on, and what it holds, left to its rows. Nothing for a place the
// walk would refuse too.
std::optional<int> validate_as_part(int session_id, const char *xpath, xmlDocPtr fragment) {
    xmlNodePtr root = fragment != nullptr ? xmlDocGetRootElement(fragment) : nullptr;
    std::optional<std::string> path = plain_xpath_path(xpath);
    if (root == nullptr || !path || path->size() <= std::strlen("/profile/")) return std::nullopt;
    const char *name = reinterpret_cast<const char *>(root->name);
    const size_t slash = path->rfind('/');
    const bool container = *path == section_group_xpath() || path_holds_rows(*path);
    // An add puts its element below the XPath: only a new part given at its
    // container is judged so.
    if (session_get_operation(session_id) == MGMT_OP_ADD) {
        const std::string at = *path + "/" + name;
        if (!container || (at != section_group_xpath() && !path_holds_rows(at) && !known_without_schema(at, name)))
            return std::nullopt;
        return validate_child(session_id, fragment, root, at);
    }
    if (path->compare(slash + 1, std::string::npos, name) != 0) return std::nullopt;
    if (container) return validate_children(session_id, fragment, root, *path);
    // The section itself, or an item of it.
    for (size_t end = path->size(); end > std::strlen("/profile"); end = path->rfind('/', end - 1)) {
        const std::string at = path->substr(0, end);
        const size_t step = at.rfind('/');
        // A container's parts are each known by themselves, as its walk finds them.
        if (!schema_file_for_section(at.substr(step + 1)).empty() || at == section_group_xpath() ||
            path_holds_rows(at))
            break;
        if (known_without_schema(at, at.c_str() + step + 1)) return 0;
    }
    return std::nullopt;
}

// A whole configuration when no schema covers it whole: its sections as
// validate_children finds them; the rest is left to the validator rows.
int validate_sections(int session_id, xmlDocPtr configuration) {
    xmlNodePtr root = xmlDocGetRootElement(configuration);
    return root == nullptr ? 0 : validate_children(session_id, configuration, root, "/profile");
}

// A tree its writer promises the schema takes is not validated; Debug
// builds hold the writer to it, with the session's reports left untouched.
int promised_valid(int session_id, const std::string &xsd, xmlDocPtr fragment, const std::string &wrapper) {
#ifndef NDEBUG
    mgmt_err_list *list = session_error_list(session_id);
    if (list != nullptr) {
        mgmt_err_list kept = *list;
        *list = mgmt_err_list{};
        const int answer = validate_with_schema(session_id, xsd, fragment, nullptr, false, wrapper);
        err_list_free(*list);
        *list = kept;
        if (answer != 0) std::abort();  // the writer broke its promise
    }
#else
    (void)session_id, (void)xsd, (void)fragment, (void)wrapper;
#endif
    return 0;
}

// The schema stage; 0 valid, 1 refused, 8 schema errors. `promised`: the
// writer vouches for the fragment, so only the schema's choice is made.
int validate_against_schema(int session_id, const char *xpath, xmlDocPtr fragment, validation_outcome *outcome,
                            bool promised) {
    bool whole = std::strcmp(xpath, "/profile") == 0;
    promised = promised && !whole;
    // An item's or a section's choice is made once per place and root name.
    std::string key;
    if (!whole) {
        // The key is put together in a kept buffer: a known choice costs
        // no allocation.
        std::string &probe = library().schema_choice_probe;
        const char *variable = schema_location_variable();
        probe.assign(variable ? variable : "").append(1, '\0').append(library().stored_schema_location);
        probe.append(1, '\0').append(xpath).append(1, '\0').append(root_name(fragment));
        auto known = library().schema_choices.find(probe);
        if (known != library().schema_choices.end()) {
            if (outcome != nullptr) {
                outcome->xsd = known->second.xsd;
                outcome->wrapper = known->second.wrapper;
            }
            if (promised) return promised_valid(session_id, known->second.xsd, fragment, known->second.wrapper);
            return validate_with_schema(session_id, known->second.xsd, fragment, nullptr, false, known->second.wrapper,
                                        known->second.remedy);
        }
        key = probe;
    }
    std::string xsd = choose_schema(xpath, fragment);
    // Added at "/profile" a <profile> would nest in the root: only a
    // validation or an update takes a whole configuration.
    if (xsd.empty() && whole && std::strcmp(root_name(fragment), "profile") == 0 &&
        session_get_operation(session_id) != MGMT_OP_ADD) {
        if (whole_configuration_checks_run(session_id, fragment) != 0) return 1;
        return validate_sections(session_id, fragment);
    }
    if (xsd.empty()) {
        if (std::strcmp(root_name(fragment), "profile") != 0 && served_by_validator_row(root_name(fragment))) return 0;
        if (!whole)
            if (std::optional<int> answer = validate_as_part(session_id, xpath, fragment)) return *answer;
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Unable to determine xsd file for \"%s\"", xpath);
        return 1;
    }
    std::string wrapper_name = schema_wrapper_for_root(xsd, root_name(fragment));
    if (outcome != nullptr) {
        outcome->xsd = xsd;
        outcome->wrapper = wrapper_name;
    }
    if (whole && whole_configuration_checks_run(session_id, fragment) != 0) return 1;
    std::string remedy = lone_field_remedy(xpath, wrapper_name);
    if (!whole) {
        if (library().schema_choices.size() > 1024) library().schema_choices.clear();
        library().schema_choices[key] = {xsd, wrapper_name, remedy};
    }
    if (promised) return promised_valid(session_id, xsd, fragment, wrapper_name);
    return validate_with_schema(session_id, xsd, fragment, nullptr, whole, wrapper_name, remedy);
}

// Parses a caller's fragment for validation alone.
unique_doc parse_for_validation(int session_id, const char *xml) {
    xml_parse_failure failure;
    unique_doc doc = xml_parse_text(xml, std::strlen(xml), 0, &failure);
    if (!doc && parse_memory_reported(session_id, failure, "the fragment")) return doc;
    if (!doc) {
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "Could not parse XML buffer");
        mgmt_err_printf(session_id, MGMT_ERR_VALUE, "The fragment is not well-formed at %s", failure.where().c_str());
    }
    return doc;
}

}  // namespace

int validate_parsed(int session_id, const char *xpath, const char *xml, xmlDocPtr fragment,
                    validation_outcome *outcome, validation_stages *stages) {
    if (stages != nullptr) stages->complete = false;
    if (std::getenv("SKIP_VALIDATION") != nullptr) return 0;
    libxml_report_scope reports(session_id);
    if (!session_open_or_report(session_id)) return -1;
    // A caller's validation starts its list afresh; a handler's nested write
    // keeps what the handler's earlier steps recorded.
    const request *running = current_request();
    if (running == nullptr || running->caller_issued()) mgmtapi_free_errs(session_id);
    int operation = session_get_operation(session_id);
    if (xpath == nullptr || (operation != MGMT_OP_DELETE && xml == nullptr)) {
        mgmt_err_printf(session_id, MGMT_ERR_GENERAL, "Argument %s is NULL", xpath ? "buf" : "xpath");
        return 1;
    }
    // The clock is read only when the time is shown.
    timer_value start{};
    if (library().show_validation_times) timer_start(&start);

    int result;
    if (operation == MGMT_OP_DELETE) {
        ++library().feature_validations;
        result = validate_features(session_id, xpath, nullptr) != 0 ? 1 : 0;
    } else {
        unique_doc parsed;
        if (fragment == nullptr) {
            parsed = parse_for_validation(session_id, xml);
            fragment = parsed.get();
        }
        const bool schema_known = stages != nullptr && stages->schema_known && fragment != nullptr;
        const bool promised = stages != nullptr && stages->schema_promised;
        if (fragment != nullptr && !schema_known && !promised) ++library().schema_validations;
        result = fragment == nullptr ? 1
                 : schema_known      ? 0
                                     : validate_against_schema(session_id, xpath, fragment, outcome, promised);
        if (result == 0) {
            ++library().feature_validations;
            result = validate_features(session_id, xpath, xml) != 0 ? 1 : 0;
        }
        if (stages != nullptr) stages->complete = result == 0;
    }
    if (library().show_validation_times)
        mgmt_err_printf(session_id, MGMT_ERR_INFO, "INFO: validation took %d ms for xpath '%s'",
                        elapsed_ms(&start), xpath);
    if (result != 0 && (running == nullptr || running->caller_issued()) && library().caller_validation_answer == 0)
        library().caller_validation_answer = result;
    return result;
}

int validate_fragment(int session_id, const char *xpath, const char *xml, validation_outcome *outcome) {
    return validate_parsed(session_id, xpath, xml, nullptr, outcome);
}

const char *schema_location_current() {
    if (const char *env = schema_location_variable()) {
        library().schema_location_in_use = env;
        if (!ends_with(library().schema_location_in_use, '/')) library().schema_location_in_use += '/';
        return library().schema_location_in_use.c_str();
    }
    if (!library().stored_schema_location.empty()) return library().stored_schema_location.c_str();
    // The appliance's directory wins; off the appliance the schemas this
    // build installed serve.
    const char *appliance = platform_location(LOCATION_SCHEMA_DIR);
    if (!directory_holds_xsd(appliance) && directory_holds_xsd(platform_installed_schema_dir()))
        return platform_installed_schema_dir();
    return appliance;
}

const char *schema_location_variable() {
    // An empty setting is no setting: it would name the root directory.
    const char *value = std::getenv("SCHEMA_LOCATION");
    return value != nullptr && *value != '\0' ? value : nullptr;
}

const char *schema_location_store(const char *directory) {
    // A directory cut short would be another directory: refused whole.
    if (directory != nullptr && std::strlen(directory) > 511) return nullptr;
    library().stored_schema_location = directory ? directory : "";
    return library().stored_schema_location.c_str();
}

