// The five commands through run_command, on real files in a fresh temporary folder.
// Failures that root cannot meet through permission bits (these tests run as root in CI) are
// arranged in a forked child: a file size limit, an address space limit, or dropping to the
// unprivileged user before writing.
#include "core/commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <random>
#include <set>
#include <thread>

#include "core/base64.h"
#include "core/os_error.h"

namespace {

namespace fs = std::filesystem;
using tessera::CommandArgs;
using tessera::CommandReply;
using tessera::run_command;

using Arg = std::pair<std::string, std::optional<std::string>>;

CommandReply run(std::string_view name, std::initializer_list<Arg> args) {
  CommandArgs a;
  for (const auto& [k, v] : args) a.values.emplace(k, v);
  return run_command(name, a);
}

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tessera-commands-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Runs fn in a child process (after prepare) and answers the text fn returned.
std::string in_child(const std::function<void()>& prepare, const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "<pipe failed>";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    prepare();
    const std::string text = fn();
    (void)!::write(fds[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<child died>";
  return text;
}

std::string error_of(const CommandReply& r) { return r.ok ? "<succeeded>" : r.error; }

// ---- the command table ----

TEST_F(Commands, NamesAreMatchedExactly) {
  write_bytes(at("a.txt"), "x");
  for (const char* name : {"Read_Text", "READ_TEXT", "read_text ", "readText", "", "read"}) {
    const auto r = run(name, {{"path", at("a.txt")}});
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.error, "command " + std::string(name) + " not found");
  }
}

TEST_F(Commands, FirstMissingOrNonStringArgumentIsNamedAndNothingRuns) {
  const std::string file = at("out.txt");
  struct Case {
    std::string command;
    std::initializer_list<Arg> args;
    std::string error;
  };
  const Case cases[] = {
      {"write_text", {{"path", file}}, "missing required argument contents of command write_text"},
      {"write_text", {}, "missing required argument path of command write_text"},
      {"write_text", {{"contents", "x"}}, "missing required argument path of command write_text"},
      {"write_text", {{"path", std::nullopt}, {"contents", "x"}},
       "invalid argument path of command write_text: expected a string"},
      {"write_text", {{"path", file}, {"contents", std::nullopt}},
       "invalid argument contents of command write_text: expected a string"},
      {"write_binary", {{"path", file}}, "missing required argument b64 of command write_binary"},
      {"write_binary", {{"b64", "AAAA"}}, "missing required argument path of command write_binary"},
      {"read_text", {{"Path", file}}, "missing required argument path of command read_text"},
      {"read_binary", {{"path", std::nullopt}}, "invalid argument path of command read_binary: expected a string"},
      {"open_url", {{"path", "https://example.test/"}}, "missing required argument url of command open_url"},
  };
  for (const auto& c : cases) {
    CommandArgs a;
    for (const auto& [k, v] : c.args) a.values.emplace(k, v);
    const auto r = run_command(c.command, a);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(Commands, ArgumentsNotListedAreIgnored) {
  const auto r = run("write_text", {{"path", at("a.txt")}, {"contents", "hi"}, {"b64", std::nullopt}, {"extra", "x"}});
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.value.has_value());
  EXPECT_EQ(read_bytes(at("a.txt")), "hi");
}

// ---- reading ----

TEST_F(Commands, ReadBinaryGivesStandardBase64) {
  write_bytes(at("empty"), "");
  write_bytes(at("one"), "\xE9");
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  write_bytes(at("all"), all);

  auto r = run("read_binary", {{"path", at("empty")}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "");
  r = run("read_binary", {{"path", at("one")}});
  EXPECT_EQ(r.value, "6Q==");
  r = run("read_binary", {{"path", at("all")}});
  EXPECT_EQ(r.value, tessera::base64::encode(all));
}

TEST_F(Commands, ReadTextKeepsEveryByte) {
  const std::string text = "\xEF\xBB\xBF{\"name\": \"Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x93\x84\"}\r\nline\n";
  write_bytes(at("p.json"), text);
  const auto r = run("read_text", {{"path", at("p.json")}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, text);  // the byte-order mark stays, so does \r\n
}

TEST_F(Commands, ReadTextRefusesInvalidUtf8) {
  const std::string bad[] = {
      "\xE9",                      // Latin-1 e acute
      "caf\xE9 au lait",
      "\xC0\xAF",                  // overlong "/"
      "\xE0\x80\xAF",              // overlong, three bytes
      "\xED\xA0\x80",              // a surrogate
      "\xF4\x90\x80\x80",          // past U+10FFFF
      "ok \xE2\x82",               // cut short at the end
      "\x80",                      // a lone continuation byte
      "abcdefgh\xFF" "abcdefgh",   // after a run of ASCII
  };
  for (const auto& bytes : bad) {
    write_bytes(at("t.txt"), bytes);
    EXPECT_EQ(error_of(run("read_text", {{"path", at("t.txt")}})), "stream did not contain valid UTF-8");
  }
  // The same sequences' valid neighbours pass.
  for (const std::string ok : {"\xC2\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF4\x8F\xBF\xBF", "\xEE\x80\x80"}) {
    write_bytes(at("t.txt"), ok);
    EXPECT_TRUE(run("read_text", {{"path", at("t.txt")}}).ok);
  }
}

TEST_F(Commands, ReadFailuresAreTheSystemsText) {
  fs::create_directory(at("folder"));
  EXPECT_EQ(error_of(run("read_text", {{"path", at("missing.txt")}})), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(run("read_binary", {{"path", at("missing/x.pdf")}})), "No such file or directory (os error 2)");
  EXPECT_EQ(error_of(run("read_binary", {{"path", at("folder")}})), "Is a directory (os error 21)");
  EXPECT_EQ(error_of(run("read_text", {{"path", ""}})), "No such file or directory (os error 2)");
  EXPECT_EQ(tessera::os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST_F(Commands, ReadThatCannotGetTheMemoryIsOutOfMemory) {
  // A 4 GiB file that takes no disk space, read under a 1 GiB address space limit.
  const std::string big = at("big.pdf");
  { std::ofstream(big, std::ios::binary); }
  fs::resize_file(big, 4ull << 30);
  const auto error = in_child(
      [] {
        rlimit limit{1ull << 30, 1ull << 30};
        ::setrlimit(RLIMIT_AS, &limit);
      },
      [&] { return error_of(run("read_binary", {{"path", big}})); });
  EXPECT_EQ(error, "out of memory");
}

// ---- writing ----

TEST_F(Commands, WriteBinaryStoresTheBytes) {
  std::mt19937 rng(3);
  std::string bytes(300001, '\0');
  for (auto& c : bytes) c = static_cast<char>(rng());
  const std::string file = at("out.pdf");
  ASSERT_TRUE(run("write_binary", {{"path", file}, {"b64", tessera::base64::encode(bytes)}}).ok);
  EXPECT_EQ(read_bytes(file), bytes);
  const auto back = run("read_binary", {{"path", file}});
  EXPECT_EQ(back.value, tessera::base64::encode(bytes));

  // An empty b64 empties the file, or creates an empty one.
  ASSERT_TRUE(run("write_binary", {{"path", file}, {"b64", ""}}).ok);
  EXPECT_EQ(fs::file_size(file), 0u);
  ASSERT_TRUE(run("write_binary", {{"path", at("new.pdf")}, {"b64", ""}}).ok);
  EXPECT_TRUE(fs::is_regular_file(at("new.pdf")));
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"out.pdf", "new.pdf"}));
}

TEST_F(Commands, WriteReplacesALongerFileExactly) {
  for (const char* command : {"write_text", "write_binary"}) {
    const std::string file = at("p.json");
    write_bytes(file, std::string(10000, 'o') + "old tail");
    const bool text = std::string(command) == "write_text";
    const auto r = run(command, {{"path", file}, {text ? "contents" : "b64", text ? "{}" : "e30="}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(read_bytes(file), "{}") << command;
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"p.json"});
  }
}

TEST_F(Commands, WriteTextStoresTheTextAsItIs) {
  const std::string text = "{\"a\":\"\xC3\xA9\"}\r\n\xEF\xBB\xBF";
  ASSERT_TRUE(run("write_text", {{"path", at("p.json")}, {"contents", text}}).ok);
  EXPECT_EQ(read_bytes(at("p.json")), text);  // nothing added in front, nothing converted
}

TEST_F(Commands, BadBase64LeavesTheTargetUntouched) {
  const std::string file = at("keep.pdf");
  write_bytes(file, "old");
  EXPECT_EQ(error_of(run("write_binary", {{"path", file}, {"b64", "AAAA\n"}})), "Invalid symbol 10, offset 4.");
  EXPECT_EQ(error_of(run("write_binary", {{"path", at("new.pdf")}, {"b64", "AB=="}})),
            "Invalid last symbol 66, offset 1.");
  EXPECT_EQ(read_bytes(file), "old");
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"keep.pdf"});
}

TEST_F(Commands, WriteIntoAMissingFolderCreatesNothing) {
  for (const char* command : {"write_text", "write_binary"}) {
    const std::string arg = std::string(command) == "write_text" ? "contents" : "b64";
    EXPECT_EQ(error_of(run(command, {{"path", at("nope/out.pdf")}, {arg, "AAAA"}})),
              "No such file or directory (os error 2)");
  }
  write_bytes(at("file"), "x");
  EXPECT_EQ(error_of(run("write_text", {{"path", at("file/out.json")}, {"contents", "x"}})),
            "Not a directory (os error 20)");
  fs::create_directory(at("folder"));
  EXPECT_EQ(error_of(run("write_text", {{"path", at("folder")}, {"contents", "x"}})), "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir_), (std::set<std::string>{"file", "folder"}));
  EXPECT_TRUE(fs::is_empty(at("folder")));
}

TEST_F(Commands, WriteKeepsPermissionBitsOfAnExistingFile) {
  const std::string file = at("shared.json");
  write_bytes(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_TRUE(run("write_text", {{"path", file}, {"contents", "new"}}).ok);
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file gets the usual bits for the umask.
  const mode_t old_mask = ::umask(022);
  ASSERT_TRUE(run("write_text", {{"path", at("fresh.json")}, {"contents", "x"}}).ok);
  ::umask(old_mask);
  ::stat(at("fresh.json").c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(Commands, WriteThroughASymbolicLinkReplacesTheFileItPointsAt) {
  fs::create_directory(at("real"));
  write_bytes(at("real/doc.pdf"), "old content");
  fs::create_symlink("real/doc.pdf", at("link.pdf"));                 // relative
  fs::create_symlink(at("link.pdf"), at("link2.pdf"));               // absolute, to a link
  ASSERT_TRUE(run("write_binary", {{"path", at("link2.pdf")}, {"b64", "bmV3"}}).ok);
  EXPECT_TRUE(fs::is_symlink(at("link.pdf")));
  EXPECT_TRUE(fs::is_symlink(at("link2.pdf")));
  EXPECT_EQ(read_bytes(at("real/doc.pdf")), "new");
  EXPECT_EQ(names_in(at("real")), std::set<std::string>{"doc.pdf"});

  // A link to a file that does not exist yet: the file is created where it points.
  fs::create_symlink("real/later.json", at("dangling.json"));
  ASSERT_TRUE(run("write_text", {{"path", at("dangling.json")}, {"contents", "x"}}).ok);
  EXPECT_TRUE(fs::is_symlink(at("dangling.json")));
  EXPECT_EQ(read_bytes(at("real/later.json")), "x");

  fs::create_symlink("loop-b", at("loop-a"));
  fs::create_symlink("loop-a", at("loop-b"));
  EXPECT_EQ(error_of(run("write_text", {{"path", at("loop-a")}, {"contents", "x"}})),
            "Too many levels of symbolic links (os error 40)");
}

// Replacing /dev/full with a regular file would break the system; it is written in place,
// and its refusal is the system's text.
TEST_F(Commands, WriteToADeviceGoesToTheDevice) {
  EXPECT_EQ(error_of(run("write_text", {{"path", "/dev/full"}, {"contents", "x"}})),
            "No space left on device (os error 28)");
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(run("write_binary", {{"path", "/dev/null"}, {"b64", "AAAA"}}).ok);
}

// The system stops taking bytes half way through (here: a file size limit of 64 KiB, as a
// full disk would): the old file keeps its content and nothing is left behind.
TEST_F(Commands, WriteThatFailsHalfWayLeavesTheOldFile) {
  const std::string file = at("doc.pdf");
  const std::string old_content = "%PDF-1.7 old document";
  write_bytes(file, old_content);
  const std::string b64 = tessera::base64::encode(std::string(1 << 20, 'n'));
  const auto error = in_child(
      [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      },
      [&] { return error_of(run("write_binary", {{"path", file}, {"b64", b64}})); });
  EXPECT_EQ(error, "File too large (os error 27)");
  EXPECT_EQ(read_bytes(file), old_content);
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"doc.pdf"});

  // Same for a file that did not exist: nothing is created.
  const auto error2 = in_child(
      [] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64 << 10, 64 << 10};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      },
      [&] { return error_of(run("write_binary", {{"path", at("new.pdf")}, {"b64", b64}})); });
  EXPECT_EQ(error2, "File too large (os error 27)");
  EXPECT_EQ(names_in(dir_), std::set<std::string>{"doc.pdf"});
}

// Writing where the user may not, in both ways: a folder that refuses the replacement put beside
// a writable file, and a read-only file in a writable folder (replacing it through the folder
// would work, but the file itself refuses to be written, and so does the command). Either way the
// old file stays and nothing else appears. Root passes every permission check, so the child
// drops to "nobody".
TEST_F(Commands, WritesTheUserMayNotMakeFailAndKeepTheFile) {
  struct Case {
    const char* what;
    mode_t folder_mode, file_mode;
    const char* command;
    const char* value_name;
    const char* value;
  };
  const Case cases[] = {
      {"read-only folder", 0555, 0666, "write_text", "contents", "new"},
      {"read-only file", 0777, 0444, "write_binary", "b64", "bmV3"},
  };
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? 65534 : ::geteuid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = at("doc.json");
    write_bytes(file, "old");
    ::chmod(dir_.c_str(), c.folder_mode);
    ::chmod(file.c_str(), c.file_mode);
    if (root) {
      ASSERT_EQ(::chown(file.c_str(), user, user), 0);
    }
    const auto error = in_child(
        [&] {
          if (root && (::setgid(user) != 0 || ::setuid(user) != 0)) ::_exit(1);
        },
        [&] { return error_of(run(c.command, {{"path", file}, {c.value_name, c.value}})); });
    ::chmod(dir_.c_str(), 0700);
    EXPECT_EQ(error, "Permission denied (os error 13)");
    EXPECT_EQ(read_bytes(file), "old");
    EXPECT_EQ(names_in(dir_), std::set<std::string>{"doc.json"});
    ::chmod(file.c_str(), 0600);
    fs::remove(file);
  }
}

// ---- open_url ----

class OpenUrl : public Commands {
 protected:
  void SetUp() override {
    Commands::SetUp();
    const char* path = std::getenv("PATH");
    saved_path_ = path != nullptr ? path : "";
    fs::create_directory(at("bin"));
    ::setenv("PATH", at("bin").c_str(), 1);
  }
  void TearDown() override {
    // Let a stand-in that is still waiting go.
    const int fd = ::open(at("release").c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) {
      (void)!::write(fd, "go\n", 3);
      ::close(fd);
    }
    ::setenv("PATH", saved_path_.c_str(), 1);
    Commands::TearDown();
  }
  // A stand-in for xdg-open: writes how many arguments it got and the first one, then waits
  // until the test lets it go, so the test can see that open_url did not wait for it.
  void install_opener() {
    const std::string script = at("bin/xdg-open");
    write_bytes(script,
                "#!/bin/sh\n"
                "PATH=/usr/bin:/bin\n"
                "printf '%s\\n%s' \"$#\" \"$1\" > \"" + at("got.tmp") + "\"\n"
                "mv \"" + at("got.tmp") + "\" \"" + at("got") + "\"\n"
                "read line < \"" + at("release") + "\"\n");
    ::chmod(script.c_str(), 0755);
    ASSERT_EQ(::mkfifo(at("release").c_str(), 0600), 0);
  }
  // Polls for the stand-in's answer. The deadline only keeps a broken stand-in from hanging
  // the run; it is no measure of speed.
  std::string wait_for(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return read_bytes(file);
  }
  std::string saved_path_;
};

TEST_F(OpenUrl, HandsTheAddressOverAsOneArgumentWithoutWaiting) {
  install_opener();
  const std::string url = "https://example.test/a b?q=1&x=$(touch " + at("pwned") + ");'\"`id`|*";
  const auto r = run("open_url", {{"url", url}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_FALSE(r.value.has_value());
  // open_url has answered while the opener is still blocked on the fifo.
  EXPECT_EQ(wait_for(at("got")), "1\n" + url);
  // The middle process is gone and the opener is not our child: nothing for us to reap.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  { std::ofstream(at("release")) << "go\n"; }
  EXPECT_FALSE(fs::exists(at("pwned")));
}

TEST_F(OpenUrl, FailsWithTheSystemsTextWhenNoOpenerCanStart) {
  EXPECT_EQ(error_of(run("open_url", {{"url", "https://example.test/"}})), "No such file or directory (os error 2)");
  write_bytes(at("bin/xdg-open"), "#!/bin/sh\n");
  ::chmod(at("bin/xdg-open").c_str(), 0644);
  const bool root = ::geteuid() == 0;
  // Root may execute only files with some execute bit, so this holds for everyone.
  EXPECT_EQ(error_of(run("open_url", {{"url", "https://example.test/"}})), "Permission denied (os error 13)") << root;
  // Executable, but not a program the system can start.
  write_bytes(at("bin/xdg-open"), "\x7f" "ELF garbage");
  ::chmod(at("bin/xdg-open").c_str(), 0755);
  EXPECT_EQ(error_of(run("open_url", {{"url", "https://example.test/"}})), "Exec format error (os error 8)");
}

}  // namespace
