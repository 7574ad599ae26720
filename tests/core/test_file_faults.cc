// The library's own files under failing calls: a save, or the private copy
// of a file start-up, whose open, write, fsync, close, rename, mkstemp,
// fchmod or link fails names its file and the cause the failing call gave,
// and leaves the target as it was with nothing beside it; a save killed
// half-way leaves no temporary; a new file honours the umask.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include <libxml/parser.h>
#include <zlib.h>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/core/support/file_io.h"

namespace {

// The one failure a case injects: the first call of `op` (by the name of
// its row) fails with `error`; "tmpfile" refused makes the system's
// unnamed temporary files unavailable, as on a file system without them.
struct injected {
    std::string op;
    int error = 0;
    bool no_tmpfile = false;
} fault;

bool is_directory(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

bool fails(const char *op) {
    if (fault.op != op) return false;
    fault.op.clear();  // the first call only
    errno = fault.error;
    return true;
}

int open_fault(const char *path, int flags, mode_t mode) {
    const bool tmpfile = (flags & O_TMPFILE) == O_TMPFILE;
    if (tmpfile && fault.no_tmpfile) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (fails(tmpfile ? "open" : "open-dir")) return -1;
    return system_file_ops().open(path, flags, mode);
}
ssize_t write_fault(int fd, const void *data, size_t size) {
    return fails("write") ? -1 : system_file_ops().write(fd, data, size);
}
int fsync_fault(int fd) { return fails(is_directory(fd) ? "fsync-dir" : "fsync") ? -1 : system_file_ops().fsync(fd); }
int close_fault(int fd) {
    if (!is_directory(fd) && fails("close")) {
        system_file_ops().close(fd);
        errno = fault.error;
        return -1;
    }
    return system_file_ops().close(fd);
}
int rename_fault(const char *from, const char *to) {
    return fails("rename") ? -1 : system_file_ops().rename(from, to);
}
int mkstemp_fault(char *pattern) { return fails("mkstemp") ? -1 : system_file_ops().mkstemp(pattern); }
int fchmod_fault(int fd, mode_t mode) { return fails("fchmod") ? -1 : system_file_ops().fchmod(fd, mode); }
int linkat_fault(int from_dir, const char *from, int to_dir, const char *to, int flags) {
    return fails("linkat") ? -1 : system_file_ops().linkat(from_dir, from, to_dir, to, flags);
}

// libxml2 reads a file through its own calls: the close of a private copy
// opened only for reading fails once when asked, after closing it, as a
// file system may report a deferred error.
bool copy_close_fails = false;

}  // namespace

extern "C" __attribute__((visibility("default"))) int close(int fd) {
    using close_fn = int (*)(int);
    static const close_fn next = reinterpret_cast<close_fn>(dlsym(RTLD_NEXT, "close"));
    bool fail = false;
    if (copy_close_fails && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        fail = n > 0 && (target[n] = '\0', std::strstr(target, "_config.xml.") != nullptr);
    }
    const int closed = next(fd);
    if (!fail) return closed;
    copy_close_fails = false;
    errno = EIO;
    return -1;
}

namespace {

const file_operations kFaulty = {open_fault,   write_fault,  fsync_fault,  close_fault,
                                 rename_fault, mkstemp_fault, fchmod_fault, linkat_fault};

std::string file_text(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string all_texts(int session) {
    std::string all;
    for (const std::string &text : error_texts(session)) all += "\n  " + text;
    return all;
}

class FileFaultTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        char pattern[] = "/tmp/mgmtapi-file-faults-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        target_ = folder_ + "/config.xml";
        std::string aliases;
        for (int i = 0; i < 400; ++i) aliases += "<alias><name>a" + std::to_string(i) + "</name></alias>";
        ASSERT_EQ(start(config_with("<alias-list>" + aliases + "</alias-list>")), 0);
    }
    void TearDown() override {
        library().file_ops = nullptr;
        fault = injected{};
        for (const std::string &name : names_in(folder_)) unlink((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
        CoreTest::TearDown();
    }
    std::string folder_, target_;
};

// Each failing call of a save: its cause named, the old file and its mode
// kept, nothing left beside it; on both roads (a file system with unnamed
// temporary files, and one without), plain and compressed.
TEST_F(FileFaultTest, AFailedSaveNamesItsCauseAndLeavesTheFileAsItWas) {
    const std::string saving = "Unable to save the configuration to '" + target_ + "': ";
    const std::string creating = "Unable to create a file beside '" + target_ + "': ";
    const std::string syncing = "The configuration was written to '" + target_ + "', but its folder could not be "
                                "synced to disk: ";
    const struct row {
        const char *op;
        int error;
        std::string message;
        bool kept;  // the old file stays (else the new one is in place)
        int road;   // 0 both, 1 with unnamed temporaries only, 2 without
    } rows[] = {
        {"open", EIO, creating + "Input/output error", true, 1},
        {"mkstemp", ENOSPC, creating + "No space left on device", true, 2},
        {"fchmod", EPERM, creating + "Operation not permitted", true, 0},
        {"write", ENOSPC, saving + "No space left on device", true, 0},
        {"write", EIO, saving + "Input/output error", true, 0},
        {"fsync", EIO, saving + "Input/output error", true, 0},
        {"fsync", ENOSPC, saving + "No space left on device", true, 0},
        {"close", EIO, saving + "Input/output error", true, 0},
        {"close", ENOSPC, saving + "No space left on device", true, 0},
        {"linkat", ENOSPC, saving + "No space left on device", true, 1},
        {"rename", EIO, saving + "Input/output error", true, 0},
        {"open-dir", EACCES, syncing + "Permission denied", false, 0},
        {"fsync-dir", EIO, syncing + "Input/output error", false, 0},
    };
    for (int road : {1, 2}) {
        for (int compress : {0, 1}) {
            for (const row &r : rows) {
                if (r.road != 0 && r.road != road) continue;
                SCOPED_TRACE(std::string(r.op) + " " + std::strerror(r.error) + (road == 2 ? ", named" : ", unnamed") +
                             (compress ? ", compressed" : ""));
                std::ofstream(target_) << "old";
                ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
                fault = injected{r.op, r.error, road == 2};
                library().file_ops = &kFaulty;
                mgmtapi_free_errs(0);
                EXPECT_EQ(mgmtapi_save_file(0, target_.c_str(), compress), -1);
                library().file_ops = nullptr;
                EXPECT_TRUE(fault.op.empty()) << "the call was never made";
                EXPECT_TRUE(has_error(0, r.message)) << all_texts(0);
                // libxml2's own report of the refused write is no reason of the save.
                EXPECT_EQ(all_texts(0).find("XML error"), std::string::npos) << all_texts(0);
                EXPECT_EQ(file_text(target_) == "old", r.kept);
                struct stat st;
                ASSERT_EQ(stat(target_.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0640u);
                EXPECT_EQ(names_in(folder_), std::vector<std::string>{"config.xml"});
            }
        }
    }
}

// A save of `target` in a child killed while it writes (by the file-size
// limit's signal).
void save_killed_half_way(const std::string &target) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit none = {0, 0}, small = {4096, 4096};
        setrlimit(RLIMIT_CORE, &none);
        signal(SIGXFSZ, SIG_DFL);
        setrlimit(RLIMIT_FSIZE, &small);
        mgmtapi_save_file(0, target.c_str(), 0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was to be killed";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
}

// A save killed while it writes leaves the old file and no temporary beside it.
TEST_F(FileFaultTest, ASaveKilledHalfWayLeavesNothingBehind) {
    std::ofstream(target_) << "old";
    save_killed_half_way(target_);
    EXPECT_EQ(file_text(target_), "old");
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"config.xml"});
}

// Where the file system has no unnamed temporaries, what a killed save
// leaves is a marked temporary that the next save removes; beside it stays
// one a live save holds, and every name no save of this target makes, or
// that is not this user's plain file.
TEST_F(FileFaultTest, TheNextSaveRemovesOnlyTheTemporaryAKilledSaveLeft) {
    const std::string marked = ".config.xml.mgmtapi-save-";
    std::ofstream(target_) << "old";
    ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
    fault.no_tmpfile = true;
    library().file_ops = &kFaulty;
    save_killed_half_way(target_);
    std::vector<std::string> left = names_in(folder_);
    left.erase(std::find(left.begin(), left.end(), "config.xml"));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(0, marked.size()), marked);
    EXPECT_EQ(left[0].size(), marked.size() + 12);

    enum made_as { FILE_, HELD, LINK, FOLDER, SECOND_LINK, OTHER_USER };
    const struct {
        std::string name;
        made_as as;
    } neighbours[] = {
        {"config.xml.a1B2c3", FILE_},                      // the form of older saves: a user's name by its look
        {".config.xml.a1B2c3d4E5f6", FILE_},               // hidden, without the marker
        {marked + "short", FILE_},                         // the marker without its letters
        {marked + "a1B2c3d4E5f6x", FILE_},                 // a letter too many
        {marked + "a1B2c3-4E5f6", FILE_},                  // not its letters
        {".other.xml.mgmtapi-save-a1B2c3d4E5f6", FILE_},   // another target's
        {marked + "heldHELD0123", HELD},                   // a live save's
        {marked + "linkLINK0123", LINK},                   // a symbolic link to a user's file
        {marked + "dirsDIRS0123", FOLDER},
        {marked + "twoaTWOA0123", SECOND_LINK},            // a second name of a user's file
        {marked + "userUSER0123", OTHER_USER},             // another user's
    };
    std::ofstream(folder_ + "/users") << "mine";
    int holder = -1;
    for (const auto &n : neighbours) {
        const std::string at = folder_ + "/" + n.name;
        if (n.as == LINK) ASSERT_EQ(symlink((folder_ + "/users").c_str(), at.c_str()), 0);
        else if (n.as == FOLDER) ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
        else if (n.as == SECOND_LINK) ASSERT_EQ(link((folder_ + "/users").c_str(), at.c_str()), 0);
        else std::ofstream(at) << "x";
        if (n.as == OTHER_USER && (geteuid() != 0 || chown(at.c_str(), 65534, 65534) != 0)) unlink(at.c_str());
        if (n.as == HELD) {
            holder = open(at.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
    }
    std::vector<std::string> expected = names_in(folder_);
    expected.erase(std::find(expected.begin(), expected.end(), left[0]));

    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_save_file(0, target_.c_str(), 0), 0) << all_texts(0);
    EXPECT_EQ(names_in(folder_), expected);
    EXPECT_EQ(file_text(folder_ + "/users"), "mine");
    EXPECT_NE(file_text(target_).find("<name>a399</name>"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Once its process lets it go, the held one is stale too.
    close(holder);
    ASSERT_EQ(mgmtapi_save_file(0, target_.c_str(), 0), 0) << all_texts(0);
    expected.erase(std::find(expected.begin(), expected.end(), marked + "heldHELD0123"));
    EXPECT_EQ(names_in(folder_), expected);
    rmdir((folder_ + "/" + marked + "dirsDIRS0123").c_str());
    expected.erase(std::find(expected.begin(), expected.end(), marked + "dirsDIRS0123"));

    // A file name too long to take the marker whole saves as well, and what
    // its killed save left goes.
    const std::string longest(250, 'c');
    save_killed_half_way(folder_ + "/" + longest);
    EXPECT_EQ(names_in(folder_).size(), expected.size() + 1);
    ASSERT_EQ(mgmtapi_save_file(0, (folder_ + "/" + longest).c_str(), 0), 0) << all_texts(0);
    expected.insert(std::upper_bound(expected.begin(), expected.end(), longest), longest);
    EXPECT_EQ(names_in(folder_), expected);
    fault.no_tmpfile = false;  // an unnamed file too takes a marked name before the target's
    ASSERT_EQ(mgmtapi_save_file(0, (folder_ + "/" + longest).c_str(), 0), 0) << all_texts(0);
    EXPECT_EQ(names_in(folder_), expected);
}

// A save's temporary stays locked until it has the target's name, so that
// a save of another process never takes it for one a kill left.
TEST_F(FileFaultTest, ASavesTemporaryIsLockedUntilItTakesTheTargetsName) {
    static int held = -1;  // at the rename: 1 locked, 0 not
    file_operations checking = kFaulty;
    checking.rename = [](const char *from, const char *to) {
        const int fd = open(from, O_RDONLY | O_CLOEXEC);
        held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) close(fd);
        return system_file_ops().rename(from, to);
    };
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        std::ofstream(target_) << "old";
        fault.no_tmpfile = named;
        library().file_ops = &checking;
        held = -1;
        EXPECT_EQ(mgmtapi_save_file(0, target_.c_str(), 0), 0) << all_texts(0);
        EXPECT_EQ(held, 1);
        EXPECT_EQ(names_in(folder_), std::vector<std::string>{"config.xml"});
    }
}

// A new file gets the mode the umask leaves; a replaced one keeps its own.
TEST_F(FileFaultTest, ANewFileHonoursTheUmaskAndAReplacedOneKeepsItsMode) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporaries" : "unnamed temporaries");
        fault.no_tmpfile = named;
        library().file_ops = &kFaulty;
        for (mode_t mask : {mode_t{077}, mode_t{027}, mode_t{022}}) {
            unlink(target_.c_str());
            mode_t before = umask(mask);
            EXPECT_EQ(mgmtapi_save_file(0, target_.c_str(), 0), 0) << all_texts(0);
            umask(before);
            struct stat st;
            ASSERT_EQ(stat(target_.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << std::oct << mask;
        }
        ASSERT_EQ(chmod(target_.c_str(), 0604), 0);
        mode_t before = umask(077);
        EXPECT_EQ(mgmtapi_save_file(0, target_.c_str(), 1), 0);
        umask(before);
        struct stat st;
        ASSERT_EQ(stat(target_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
        EXPECT_EQ(names_in(folder_), std::vector<std::string>{"config.xml"});
    }
}

// The private copy of a file start-up: a folder that is missing, refuses
// the copy or is full names itself, its setting and the system's reason
// under the system's own first text; the session is closed, no copy left.
TEST_F(FileFaultTest, APrivateCopyThatFailsNamesItsFolderAndCause) {
    const std::string source = folder_ + "/source.xml";
    std::ofstream(source) << config_with("<alias-list/>");
    const std::string copies = folder_ + "/copies";
    ASSERT_EQ(mkdir(copies.c_str(), 0700), 0);
    const std::string opening = "failed to open config xml file", writing = "Failed to write local config xml file";
    const auto detail = [&](const std::string &folder, const char *what, const char *cause) {
        return "The private copy of the configuration cannot be " + std::string(what) + " in the folder '" + folder +
               "' (MGMTAPI_TEMP_DIR; /tmp when it is not set): " + cause;
    };
    const struct row {
        std::string folder;
        const char *op;
        int error;
        std::string first, detail;
    } rows[] = {
        {folder_ + "/missing", "", 0, opening, detail(folder_ + "/missing", "created", "No such file or directory")},
        {copies, "mkstemp", EACCES, opening, detail(copies, "created", "Permission denied")},
        {copies, "write", ENOSPC, writing, detail(copies, "written", "No space left on device")},
        {copies, "write", EIO, writing, detail(copies, "written", "Input/output error")},
        {copies, "close", EIO, writing, detail(copies, "written", "Input/output error")},
    };
    mgmtapi_close(0);
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    for (const row &r : rows) {
        SCOPED_TRACE(r.detail);
        platform_set_location(LOCATION_TEMP_DIR, r.folder.c_str());
        fault = injected{r.op, r.error, false};
        library().file_ops = &kFaulty;
        remember(4);
        EXPECT_EQ(mgmtapi_init_file(4, source.c_str()), -1);
        library().file_ops = nullptr;
        const std::vector<std::string> texts = error_texts(4);
        EXPECT_NE(std::find(texts.begin(), texts.end(), r.first), texts.end()) << all_texts(4);
        EXPECT_NE(std::find(texts.begin(), texts.end(), r.detail), texts.end()) << all_texts(4);
        EXPECT_EQ(sessions_in_use(), 0);
        EXPECT_EQ(names_in(copies), std::vector<std::string>{});
        mgmtapi_free_errs(4);
    }
    platform_set_location(LOCATION_TEMP_DIR, copies.c_str());
    remember(4);
    EXPECT_EQ(mgmtapi_init_file(4, source.c_str()), 0) << all_texts(4);
    EXPECT_EQ(names_in(copies), std::vector<std::string>{});
}

// A configuration text longer than libxml2 parses from memory is refused
// by its length. The text is one file's pages mapped again and again, so
// that no 2 GiB is allocated.
TEST_F(FileFaultTest, AConfigurationTextPastTheParsersLimitIsRefusedByItsLength) {
    const size_t block = size_t{1} << 20, blocks = (size_t{INT_MAX} / block) + 2;
    const std::string filler = folder_ + "/filler";
    {
        std::ofstream out(filler, std::ios::binary);
        out << "<profile>" << std::string(block - 9, ' ');
    }
    int fd = open(filler.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    char *area = static_cast<char *>(mmap(nullptr, blocks * block + page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    bool mapped = true;
    for (size_t i = 0; i < blocks && mapped; ++i)
        mapped = mmap(area + i * block, block, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
    // The text ends in a page of zeros.
    mapped = mapped && mmap(area + blocks * block, page, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) !=
                           MAP_FAILED;
    close(fd);
    ASSERT_TRUE(mapped);
    mgmtapi_close(0);
    remember(0);
    EXPECT_EQ(mgmtapi_init(0, area, kCatalogueDir.c_str()), -1);
    munmap(area, blocks * block + page);
    EXPECT_TRUE(has_error(0, "Unable to load buffer: the configuration text is longer than 2147483647 bytes, the most "
                             "that can be parsed from memory (start from its file with mgmtapi_init_file)"))
        << all_texts(0);
    EXPECT_EQ(sessions_in_use(), 0);
}

// libxml2's formatted text of a document in its own encoding: what a save
// has always written.
std::string formatted(xmlDocPtr doc) {
    xmlChar *text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &text, &size, reinterpret_cast<const char *>(doc->encoding), 1);
    std::string out(reinterpret_cast<const char *>(text), static_cast<size_t>(size));
    xmlFree(text);
    return out;
}

// The save streams the text libxml2 formats: the bytes are those of the
// whole text made in memory, for the sample, in gzip and after a sort.
TEST_F(FileFaultTest, ASaveWritesTheBytesOfTheFormattedText) {
    const std::string sample = file_text(std::string(MGMTAPI_SOURCE_DIR) + "/examples/sample-config.xml");
    std::string aliases;  // a text of some megabytes: many blocks of output
    for (int i = 0; i < 40000; ++i)
        aliases += "<alias><name>a" + std::to_string(i * 7919 % 100003) + "</name><description>d" + std::to_string(i) +
                   "</description></alias>";
    for (const std::string &config : {sample, config_with("<alias-list>" + aliases + "</alias-list>")}) {
        mgmtapi_close(0);
        ASSERT_EQ(start(config), 0) << all_texts(0);
        const std::string expected = formatted(config_document());
        ASSERT_EQ(mgmtapi_save_file(0, target_.c_str(), 0), 0) << all_texts(0);
        EXPECT_EQ(file_text(target_), expected);

        // gzip as zlib writes it at level 9.
        const std::string zipped = folder_ + "/expected.gz";
        gzFile out = gzopen(zipped.c_str(), "wb9");
        ASSERT_NE(out, nullptr);
        ASSERT_EQ(gzwrite(out, expected.data(), static_cast<unsigned>(expected.size())),
                  static_cast<int>(expected.size()));
        ASSERT_EQ(gzclose(out), Z_OK);
        ASSERT_EQ(mgmtapi_save_file(0, target_.c_str(), 1), 0) << all_texts(0);
        EXPECT_EQ(file_text(target_), file_text(zipped));
        unlink(zipped.c_str());
    }
    mgmtapi_close(0);

    // A sorted file holds the formatted text of what it now holds.
    std::ofstream(target_) << sample;
    ASSERT_EQ(mgmtapi_policy_sort_file(0, target_.c_str()), 0) << all_texts(0);
    const std::string sorted = file_text(target_);
    xmlDocPtr back = xmlReadMemory(sorted.data(), static_cast<int>(sorted.size()), nullptr, nullptr, XML_PARSE_NOBLANKS);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sorted, formatted(back));
    xmlFreeDoc(back);
}

}  // namespace

namespace {

// A saved configuration keeps the permission bits of the file it replaces,
// or of the file a link names, and never a set-user-id, set-group-id or
// sticky bit.
TEST_F(FileFaultTest, ASavedConfigurationNeverCarriesTheSetIdBits) {
    const std::string other = folder_ + "/other.xml";
    for (const bool through_link : {false, true}) {
        SCOPED_TRACE(through_link ? "through a link" : "a plain file");
        unlink(target_.c_str());
        unlink(other.c_str());
        const std::string &file = through_link ? other : target_;
        std::ofstream(file) << "old";
        ASSERT_EQ(chmod(file.c_str(), 07750), 0);
        if (through_link) {
            ASSERT_EQ(symlink(other.c_str(), target_.c_str()), 0);
        }
        EXPECT_EQ(mgmtapi_save_file(0, target_.c_str(), 0), 0) << all_texts(0);
        struct stat st;
        ASSERT_EQ(lstat(target_.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0750u) << std::oct << (st.st_mode & 07777);
    }
}

// A conversion whose new file took the destination's name, but whose
// folder could not be synced to disk, says so: the file is written.
TEST_F(FileFaultTest, AConversionWhoseFolderSyncFailsSaysItsFileIsWritten) {
    mgmtapi_close(0);
    const std::string source = std::string(MGMTAPI_TEST_DATA) + "/conversion/release-12.0.0-small.xml";
    std::ofstream(target_) << "old";
    conversion_request request{};
    request.source_path = source.c_str();
    request.destination_path = target_.c_str();
    request.target_version = "2026.5.0";
    request.model = "ZRNT40";
    fault = injected{"fsync-dir", EIO, false};
    library().file_ops = &kFaulty;
    EXPECT_EQ(mgmtapi_conversion_main(7, &request), -1);
    library().file_ops = nullptr;
    EXPECT_STREQ(request.error_text, ("The converted configuration was written to " + target_ +
                                      ", but its folder could not be synced to disk: Input/output error.")
                                         .c_str());
    EXPECT_NE(file_text(target_).find("<for-version>2026.5.0</for-version>"), std::string::npos);
    mgmtapi_free(request.error_text);
    mgmtapi_free(request.info_text);
    mgmtapi_free(request.new_domain_name);
    EXPECT_EQ(sessions_in_use(), 0);
}

// A start-up from a file that cannot be read names the system's reason; a
// private copy read whole whose close then fails starts, with no report of
// the close.
TEST_F(FileFaultTest, AFileStartUpNamesTheReasonItsFileCannotBeRead) {
    mgmtapi_close(0);
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    platform_set_location(LOCATION_TEMP_DIR, folder_.c_str());
    const std::string missing = folder_ + "/missing.xml", source = folder_ + "/source.xml";
    const struct row {
        std::string path, reason;
    } rows[] = {
        {missing, "The file '" + missing + "' cannot be opened: No such file or directory"},
        {folder_, "The file '" + folder_ + "' cannot be read: Is a directory"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.path);
        remember(4);
        EXPECT_EQ(mgmtapi_init_file(4, r.path.c_str()), -1);
        EXPECT_TRUE(has_error(4, r.reason)) << all_texts(4);
        mgmtapi_free_errs(4);
    }
    std::ofstream(source) << config_with("<alias-list/>");
    copy_close_fails = true;
    remember(4);
    EXPECT_EQ(mgmtapi_init_file(4, source.c_str()), 0) << all_texts(4);
    EXPECT_FALSE(copy_close_fails) << "the copy was not closed";
    EXPECT_EQ(all_texts(4), "");
    EXPECT_EQ(names_in(folder_), std::vector<std::string>{"source.xml"});
}

}  // namespace
