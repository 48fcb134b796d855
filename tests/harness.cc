/*
 * Runs kurvex and other programs as real child processes in throw-away folders under /tmp, and
 * compares what they leave with what a test case expects. check_case decides whether a case
 * applies to the build and locale, run_case prepares the folder, command line and environment, and
 * spawn_and_wait forks the program beside a watchdog process; the exit status, outputs and files
 * come back in a run_result. Expected messages are written in Japanese UTF-8 and turned into the
 * run's language and encoding, through MESSAGE_PAIRS or iconv, before the bytes are compared.
 * piped_run and interrupted_run are separate paths that send signals to a run, one blocked on a
 * full pipe, the other while it writes its data file. In these paths the argv and envp pointers
 * are taken only once the strings behind them are final.
 */
#include "tests/harness.h"

#include "arith/ieee.h"
#include "expr/tokens.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

// A hung run is killed by a watchdog process after this long, and then
// fails as killed by a signal. (Not by an alarm: kurvex ends by SIGALRM as
// an interrupt, at a safe point that a hung run may never reach.)
// Under an emulator a program runs tens of times slower (a long table of
// the tiny-chunk build took over 30 s under qemu-aarch64 on two busy
// CPUs), so a hang is only assumed after longer there.
#if defined(KURVEX_EMULATED)
constexpr unsigned RUN_TIME_LIMIT_SECONDS = 300;
#else
// piped_run gives its runs twice this long, 60 s here, because it first watches the pipe and only
// then lets the run finish.
constexpr unsigned RUN_TIME_LIMIT_SECONDS = 30;
#endif

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "a" to "aa" in "aa" gives "aaaa". The pattern must not be empty: it would match
// at each position reached and the loop would not end.
std::string replace_all(std::string text, const std::string& from,
                        const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

// A file that cannot be opened gives no value, an empty one gives an empty string; the checks for
// missing files rest on that difference.
std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream bytes;
  // An empty file makes this insertion set failbit on the string stream, but str() still returns
  // the empty text.
  bytes << in.rdbuf();
  return bytes.str();
}

// The function returns void because the ASSERT macros need it: they leave this function only, so
// the caller goes on after a failure that is merely recorded. The mode counts only when the file
// is created, and the umask still takes its bits away.
void write_file(const std::string& path, const std::string& bytes,
                mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  ASSERT_GE(fd, 0) << path;
  // One write has to take the whole text; a short count is a test failure and is not continued.
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// A folder that cannot be opened gives an empty list, the same as an empty folder. The names come
// in the order of readdir, which is not sorted.
static std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  return names;
}

void remove_tree(const std::string& path) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link to a folder is unlinked itself and the folder
  // it points to keeps its content.
  if (lstat(path.c_str(), &st) != 0) {
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken the permissions of a folder away; without them its entries could be
    // neither listed nor removed.
    chmod(path.c_str(), 0700);
    // entries_of has read the complete list and closed the folder before the first entry is
    // removed, so the removal cannot disturb the listing.
    for (const std::string& name : entries_of(path)) {
      remove_tree(path + "/" + name);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

::testing::AssertionResult same_bytes(const char* what,
                                      const std::string& expected,
                                      const std::string& actual) {
  if (expected == actual) {
    return ::testing::AssertionSuccess();
  }
  std::size_t at = 0;
  // When one text is the beginning of the other, the loop stops at the shorter length, and that is
  // the reported position.
  while (at < expected.size() && at < actual.size() &&
         expected[at] == actual[at]) {
    ++at;
  }
  // Long texts are shown around the first difference only.
  constexpr std::size_t SHOWN = 240;
  // Both texts are cut at the same place, so that they can be compared by eye: a difference at
  // byte 1000 shows bytes 760 to 1239 of each, with dots where something is left out before or
  // behind.
  std::size_t from = at > SHOWN ? at - SHOWN : 0;
  auto around = [&](const std::string& text) {
    std::string shown = escaped(
        text.substr(from < text.size() ? from : text.size(), 2 * SHOWN));
    return (from > 0 ? "..." : "") + shown +
           (from + 2 * SHOWN < text.size() ? "..." : "");
  };
  return ::testing::AssertionFailure()
         << what << " differs at byte " << at << " (lengths " << expected.size()
         << " and " << actual.size() << ")\n  expected: \"" << around(expected)
         << "\"\n  actual:   \"" << around(actual) << "\"";
}

// mkdtemp writes the chosen name over the X's, so the template must be an array of its own and not
// a string literal. A failure is recorded and gives an empty path; the folder belongs to the
// caller, who removes it with remove_tree.
std::string make_temp_folder() {
  char root_template[] = "/tmp/kurvex-test-XXXXXX";
  if (mkdtemp(root_template) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return "";
  }
  return root_template;
}

// An ignored signal stays ignored and a blocked one stays blocked across execve, so without this a
// run would inherit whatever the test's own parent had set. It is called in the child between fork
// and execve and leaves the test process unchanged. SIGKILL and SIGSTOP are left out because their
// action cannot be changed.
void start_as_a_shell_does() {
  for (int s = 1; s < NSIG; ++s) {
    if (s != SIGKILL && s != SIGSTOP) {
      signal(s, SIG_DFL);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// Runs argv in the folder work with exactly envp, standard input from
// /dev/null and the two outputs into files, the signals as a shell leaves
// them; returns the wait status.
int spawn_and_wait_once(char* const* argv, char* const* envp,
                        const std::string& work, const std::string& out_path,
                        const std::string& err_path, long file_size_limit,
                        long stack_limit, bool file_size_signal_ignored) {
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return -1;
  }
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(work.c_str()) != 0) {
      // 127 is what a shell gives for a command that it cannot start. _exit and not exit: the
      // child is a copy of the test process, whose exit handlers and unwritten stdio buffers must
      // not be run and flushed a second time.
      _exit(127);
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    start_as_a_shell_does();
    // This has to follow start_as_a_shell_does, which would set the signal back to its default.
    // Ignored, it stays so across execve, and a write past the limit then fails with EFBIG instead
    // of ending the program.
    if (file_size_signal_ignored) {
      signal(SIGXFSZ, SIG_IGN);  // trap '' XFSZ
    }
    // 0 means no limit. The hard limit is lowered along with the soft one, so an ordinary process
    // cannot raise it again; it also holds for the two output files, which the child writes
    // itself.
    if (file_size_limit > 0) {
      rlimit limit = { static_cast<rlim_t>(file_size_limit),
                       static_cast<rlim_t>(file_size_limit) };
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    // 0 leaves the inherited limit as it is, and UNLIMITED_STACK asks for none at all. The request
    // can fail where the hard limit is lower, and the run then ends with 127 and not with a stack
    // other than the case asked for.
    if (stack_limit != 0) {
      // Set before the exec, which lays out the new program's stack
      // under it.
      rlim_t bytes = stack_limit == UNLIMITED_STACK
                         ? RLIM_INFINITY
                         : static_cast<rlim_t>(stack_limit);
      rlimit limit = { bytes, bytes };
      if (setrlimit(RLIMIT_STACK, &limit) != 0) {
        _exit(127);
      }
    }
    execve(argv[0], argv, envp);
    _exit(127);
  }
  pid_t watchdog = start_watchdog(child, RUN_TIME_LIMIT_SECONDS);
  int status = 0;
  // A signal that reaches the test process can interrupt the wait; only another error or the end
  // of the child leaves the loop.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Once the child is waited for, its process number may be given to another process, so the
  // watchdog has to go at once, before its kill could reach a stranger.
  stop_watchdog(watchdog);
  return status;
}

// spawn_and_wait_once, where a start of the Windows programs that wine
// failed (wine_did_not_start) is tried again, at most twice.
int spawn_and_wait(char* const* argv, char* const* envp,
                   const std::string& work, const std::string& out_path,
                   const std::string& err_path, long file_size_limit,
                   long stack_limit, bool file_size_signal_ignored = false) {
  int status = 0;
  // The first start and at most two more. Each one truncates the output files again, so the caller
  // reads the output of the last attempt only; the folder work is not reset in between. Outside
  // the Windows runs wine_did_not_start is false and one attempt is made.
  for (int attempt = 0; attempt < 3; ++attempt) {
    status = spawn_and_wait_once(argv, envp, work, out_path, err_path,
                                 file_size_limit, stack_limit,
                                 file_size_signal_ignored);
    if (!wine_did_not_start(status, out_path, err_path)) {
      break;
    }
  }
  return status;
}

// The pointers lead into the caller's strings, so those must outlive the execve and must not be
// changed or added to after this call. That is why the callers complete args and env first. The
// null pointer at the end is the terminator that execve needs.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) {
    pointers.push_back(t.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// The sanitizers' settings pass through to every run.
void keep_sanitizer_options(std::vector<std::string>* env) {
  // A variable that is not set is left out and not passed as empty. run_case calls this before it
  // applies the case's own settings, so a case can still replace one of these.
  for (const char* keep : { "ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS" }) {
    if (const char* value = std::getenv(keep)) {
      env->push_back(std::string(keep) + "=" + value);
    }
  }
}

}  // namespace

// A failed start is recognised by status 1 with nothing on either output. The "x" stands in for a
// file that cannot be read, so that a missing file does not count as an empty one.
bool wine_did_not_start(int status, const std::string& out_path,
                        const std::string& err_path) {
  return testing_windows() && WIFEXITED(status) && WEXITSTATUS(status) == 1 &&
         read_file(out_path).value_or("x").empty() &&
         read_file(err_path).value_or("x").empty();
}

// Starts kurvex in the folder work, lets it write until its data file has grown, and then sends
// the signal after after_ms more milliseconds. The arguments are those behind the program name,
// which is put in front here. The result is the raw wait status, to be read with WIFSIGNALED and
// the like.
int interrupted_run(const std::string& work, std::vector<std::string> args,
                    std::vector<std::string> env, int signal_number,
                    int after_ms) {
  args.insert(args.begin(), kurvex_path());
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);
  pid_t child = fork();
  if (child == 0) {
    if (chdir(work.c_str()) != 0) {
      _exit(127);
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    // An interrupt the parent ignores stays ignored: start from defaults.
    start_as_a_shell_does();
    rlimit no_core = { 0, 0 };  // none of the runs that SIGQUIT ends
    setrlimit(RLIMIT_CORE, &no_core);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  std::string data = work + "/OUT.DAT";
  // Looks about once a millisecond, for some 30 seconds at most. If the file never reaches the
  // size, the signal is sent all the same.
  for (int waited = 0; waited < 30000; ++waited) {
    struct stat status;
    if (stat(data.c_str(), &status) == 0 && status.st_size >= 65520) {
      break;
    }
    usleep(1000);
  }
  usleep(static_cast<useconds_t>(after_ms) * 1000);
  // A run that has ended already stays a zombie until the waitpid below, so its process number
  // cannot belong to another process here.
  kill(child, signal_number);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Lines are added whole until the size is reached, so the table has at least the bytes asked for
// and exceeds them by less than one line. A size of 0 gives an empty table.
std::string counting_table(std::size_t bytes) {
  std::string table;
  for (std::size_t lines = 0; table.size() < bytes; ++lines) {
    std::string v = printf_field(static_cast<double>(lines));
    table += line(v, v);
  }
  return table;
}

// Unlike run_case, this takes the program itself as args[0], and the environment is just env with
// the sanitizers' settings added. The folder work stays the caller's; the outputs go to a
// temporary folder of their own and so do not appear in it. A run ended by a signal has the status
// -1.
program_run run_program(std::vector<std::string> args,
                        std::vector<std::string> env,
                        const std::string& work) {
  program_run result;
  const std::string root = make_temp_folder();
  keep_sanitizer_options(&env);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);
  int status = spawn_and_wait(argv.data(), envp.data(), work, root + "/stdout",
                              root + "/stderr", 0, 0);
  result.signaled = WIFSIGNALED(status);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(root + "/stdout").value_or("");
  result.err = read_file(root + "/stderr").value_or("");
  remove_tree(root);
  return result;
}

// Runs the iconv(1) command of the machine on `input` (with -c: leaving
// out what cannot be converted); false when it cannot run. *converted_all
// tells whether nothing was left out.
static bool iconv_command(const std::string& input, const char* from,
                          const char* to, bool leave_out, std::string* output,
                          bool* converted_all) {
  char path[] = "/tmp/kurvex-iconv-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, input.data(), input.size()) !=
                    static_cast<ssize_t>(input.size())) {
    ADD_FAILURE() << "cannot write a file for iconv";
    return false;
  }
  close(fd);
  std::string command = std::string("iconv ") + (leave_out ? "-c " : "") +
                        "-f " + from + " -t " + to + " " + path +
                        " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  output->clear();
  char buffer[4096];
  std::size_t got;
  while (pipe != nullptr &&
         (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output->append(buffer, got);
  }
  // Status 1: characters that could not be converted.
  int status = pipe != nullptr ? pclose(pipe) : -1;
  // The file goes before the status is judged, so that it is gone on the failure return as well.
  unlink(path);
  // Status 1 is let through, since it only tells of characters lost and the caller learns that
  // from converted_all. A higher one, such as the shell's 127 for a command not found, means that
  // nothing usable was converted.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
    ADD_FAILURE() << "iconv(1) cannot convert from " << from << " to " << to;
    return false;
  }
  *converted_all = WEXITSTATUS(status) == 0;
  return true;
}

// Only text that ends with a newline counts as a line: "a\n\nb\n" gives "a", "" and "b", while
// "a\nb" gives "a" alone.
static std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end;
       (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// The iconv command, for a test binary whose own C library has no
// conversion modules (a cross build under an emulator). One text is
// converted as it is. Several are converted at once, as the lines of one
// file, leaving out what cannot be converted; a line that does not come
// back to its text when converted back is one that lost something.
static bool iconv_by_command(const std::vector<std::string>& texts,
                             const char* from, const char* to,
                             std::vector<std::string>* out) {
  bool whole = false;
  std::string converted;
  // A single text may hold newlines of its own, as it is never split into lines. If anything in it
  // could not be converted, the result is empty and not the part that was.
  if (texts.size() == 1) {
    if (!iconv_command(texts[0], from, to, false, &converted, &whole)) {
      return false;
    }
    *out = { whole ? converted : "" };
    return true;
  }
  std::string joined;
  for (const std::string& text : texts) {
    joined += text + "\n";
  }
  std::string back;
  // The command's status speaks for the whole file and cannot tell which line lost something, so
  // both values of whole are ignored and the way back decides: a text of two characters, one of
  // them left out, comes back as one character and differs from its original.
  if (!iconv_command(joined, from, to, true, &converted, &whole) ||
      !iconv_command(converted, to, from, true, &back, &whole)) {
    return false;
  }
  *out = lines_of(converted);
  const std::vector<std::string> returned = lines_of(back);
  // Lines are matched to texts by position. A text with a newline inside would shift those behind
  // it, so another count is a failure and nothing is returned.
  if (out->size() != texts.size() || returned.size() != texts.size()) {
    ADD_FAILURE() << "iconv(1) gave another number of lines";
    return false;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (returned[i] != texts[i]) {
      (*out)[i].clear();
    }
  }
  return true;
}

// Gives one result per text, in the same order. A text that cannot be converted gives an empty
// string, which looks the same as the result of an empty text; converted_from_utf8 tells the two
// apart by looking at its input.
std::vector<std::string> iconv_each(const std::vector<std::string>& texts,
                                    const char* from, const char* to) {
  std::vector<std::string> out;
  iconv_t cd = iconv_open(to, from);
  // The C library does not know the conversion, so the iconv command is tried. If that fails too,
  // the result still has one empty string per text, and callers may index it.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (!iconv_by_command(texts, from, to, &out)) {
      out.assign(texts.size(), "");
    }
    return out;
  }
  for (const std::string& text : texts) {
    // Room for four bytes per input byte and 16 more. A text that needed more would make iconv
    // fail and be reported as not convertible, never cut short.
    std::string converted(text.size() * 4 + 16, '\0');
    char* in_p = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out_p = converted.data();
    std::size_t out_left = converted.size();
    // The descriptor is used for all the texts, and a failure in one must not leave a state behind
    // that changes the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) ==
        static_cast<std::size_t>(-1)) {
      out.push_back("");
      continue;
    }
    // Cuts off the room that was not used: a kana of 3 bytes in UTF-8 gets 3*4+16 = 28 bytes,
    // Shift-JIS fills 2, out_left is 26 and 2 remain.
    converted.resize(converted.size() - out_left);
    out.push_back(converted);
  }
  iconv_close(cd);
  return out;
}

// The whole text converted, or a failure.
static std::string converted_from_utf8(const std::string& utf8,
                                       const char* to) {
  // A list of one text keeps the fallback by command on its path for a single text, where messages
  // of several lines are allowed.
  std::string out = iconv_each({ utf8 }, "UTF-8", to)[0];
  if (out.empty() && !utf8.empty()) {
    ADD_FAILURE() << "iconv cannot convert \"" << utf8 << "\" to " << to;
  }
  return out;
}

std::string to_shift_jis(const std::string& utf8) {
  return converted_from_utf8(utf8, "SHIFT_JIS");
}

std::string to_euc_jp(const std::string& utf8) {
  return converted_from_utf8(utf8, "EUC-JP");
}

// Lays out a fresh folder with work, where the program runs, and aux, for files that must not show
// up there. The two outputs lie beside them, so that a listing of work shows only what was put
// there or what the run wrote. "@AUX@" in tools, arguments and settings becomes the path of aux,
// which is not known before. Everything wanted is read into the result before the tree is removed.
run_result run_case(const e2e_case& c, const std::string& locale) {
  run_result result;
  const std::string root = make_temp_folder();
  if (root.empty()) {
    return result;
  }
  const std::string work = root + "/work";
  const std::string aux = root + "/aux";
  mkdir(work.c_str(), 0700);
  mkdir(aux.c_str(), 0700);
  const std::string data_path = work + "/" + c.data_file;
  if (c.existing) {
    write_file(data_path, *c.existing, 0644);
  }
  for (const named_file& tool : c.tools) {
    write_file((c.tools_in_work ? work : aux) + "/" + tool.name,
               replace_all(tool.bytes, "@AUX@", aux), 0755);
  }
  // The case's own preparation comes last before the start, so it finds the existing data file and
  // the tools in place and may change them.
  if (c.setup) {
    c.setup(work);
  }

  std::vector<std::string> args = { kurvex_path() };
  for (const std::string& a : c.args) {
    args.push_back(replace_all(a, "@AUX@", aux));
  }
  std::vector<std::string> env = { "PATH=/usr/bin:/bin", "LC_ALL=" + locale };
  keep_sanitizer_options(&env);
  for (const std::string& e : c.env) {
    std::string setting = replace_all(e, "@AUX@", aux);
    // The '=' belongs to the name, so that "PATH=..." replaces PATH and not a longer name that
    // begins alike. A setting must contain one: without it npos + 1 is 0, the name is empty, and
    // the removal below would take out the whole environment.
    std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& old) {
      return old.compare(0, name.size(), name) == 0;
    });
    env.push_back(setting);
  }
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);
  const std::string out_path = root + "/stdout";
  const std::string err_path = root + "/stderr";
  int status = spawn_and_wait(argv.data(), envp.data(), work, out_path,
                              err_path, c.file_size_limit, c.stack_limit,
                              c.file_size_signal_ignored);
  result.signaled = WIFSIGNALED(status);
  result.signal = result.signaled ? WTERMSIG(status) : 0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = read_file(out_path).value_or("");
  result.err = read_file(err_path).value_or("");
  // An absolute name is a device or a file outside the folder, and joining it to work would name
  // something else. check_case uses the same condition before it looks at the file.
  if (!c.data_file.empty() && c.data_file[0] != '/') {
    result.file = read_file(data_path);
  }
  // What remains in this list is reported as unexpected by check_case. From a name such as
  // SUB/OUT.DAT the part SUB is taken out below, from OUT.DAT the whole name, and from an absolute
  // name only the empty text before the slash, which removes nothing.
  result.others = entries_of(work);
  // The data file, or the folder that holds it.
  std::erase(result.others, c.data_file.substr(0, c.data_file.find('/')));
  if (c.tools_in_work) {
    for (const named_file& tool : c.tools) {
      std::erase(result.others, tool.name);
    }
  }
  // One entry per expected file, in the same order and also for a file that is missing, because
  // check_case pairs the two lists by index.
  for (const named_file& f : c.aux_after) {
    result.aux.push_back({ f.name, read_file(aux + "/" + f.name) });
  }
  remove_tree(root);
  return result;
}

// A variable that is set but empty counts as not set. The value is the folder with the kurvex
// runner and, where it was built, the Japanese locale.
const char* windows_runners() {
  const char* folder = std::getenv("KURVEX_WINDOWS");
  return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

bool testing_windows() {
  return windows_runners() != nullptr;
}

// Cases whose whole point is something Windows does not have, by name,
// beside the kinds windows_skip_reason() tells from the case itself.
static const struct {
  const char* name;
  const char* reason;
} WINDOWS_SKIPS[] = {
  { "InvalidUtf8FileName",
    "a Windows name is UTF-16: no name holds bytes that are not UTF-8" },
  { "InvalidUtf8InTable",
    "a Windows argument is UTF-16: it cannot hold bytes that are not UTF-8" },
  { "DiskFullKeepsCompleteLines",
    "a write past the file size limit fails whole under wine: the file keeps "
    "the lines of the writes before it, not those that fit" },
};

// Gives null for a case that can run with the Windows programs. The table of names is searched
// first, so a case listed there gets its own reason and not a general one.
const char* windows_skip_reason(const e2e_case& c) {
  for (const auto& skip : WINDOWS_SKIPS) {
    if (c.name == skip.name) {
      return skip.reason;
    }
  }
  if (c.data_file.compare(0, 5, "/dev/") == 0) {
    return "a Linux device file (NUL has rows of its own)";
  }
  if (c.stack_limit != 0) {
    return "Windows has no stack limit to set: a program's stack is the size "
           "that its file reserves";
  }
  for (const named_file& tool : c.tools) {
    if (!tool.name.ends_with(".exe")) {
      return "its tools are shell scripts; the Windows launch has rows of its own";
    }
  }
  return nullptr;
}

// Echoed text as the Windows programs write it with Shift-JIS messages:
// converted from UTF-8 where it is not ASCII.
static std::string windows_echo(const std::string& bytes) {
  // The bytes have to be unsigned: where char is signed, one of 0x80 or above would be negative
  // and never pass the test. A single such byte sends the whole text through the conversion.
  for (unsigned char ch : bytes) {
    if (ch >= 0x80) {
      return to_shift_jis(bytes);
    }
  }
  return bytes;
}

// The encoding is told from the locale's name alone. A name not listed here is recorded as a
// failure and treated as UTF-8, so a test with another locale has to use the check_case that takes
// the encoding.
message_encoding table_locale_encoding(const std::string& locale) {
  if (locale == SHIFT_JIS_LOCALE) {
    return ENCODING_SHIFT_JIS;
  }
  if (locale == EUC_JP_LOCALE) {
    return ENCODING_EUC_JP;
  }
  if (locale != "C" && locale != "POSIX" && locale != "C.UTF-8" &&
      locale != ENGLISH_LOCALE) {
    ADD_FAILURE() << "no expected encoding for the locale " << locale;
  }
  return ENCODING_UTF8;
}

std::string in_encoding(const std::string& utf8, message_encoding encoding) {
  switch (encoding) {
  case ENCODING_SHIFT_JIS:
    return to_shift_jis(utf8);
  case ENCODING_EUC_JP:
    return to_euc_jp(utf8);
  case ENCODING_UTF8:
    break;
  }
  return utf8;
}

// A locale counts as Japanese unless it is named here, "C" included. German stands for a language
// without messages of its own, which gets the English ones; table_locale_encoding does not list
// it, so its expected encoding must be passed to check_case.
message_language table_locale_language(const std::string& locale) {
  return locale == ENGLISH_LOCALE || locale == "de_DE.UTF-8"
             ? LANGUAGE_ENGLISH
             : LANGUAGE_JAPANESE;
}

// In the order of the programs' usage texts and refusals.
// clang-format off
const std::vector<message_pair> MESSAGE_PAIRS = {
  { "ＫＵＲＶＥＸ．ＥＸＥ version 1.1 by ぽろにか",
    "KURVEX.EXE version 1.1 by Poronika" },
  { "Usage：KURVEX -option \"数式;下限;上限;増分\" 出力ファイル",
    "Usage: KURVEX -option \"formula;lower;upper;increment\" output-file" },
  { "　　　　ｘを含んだ数式を計算し出力ファイルを作ります",
    "        Evaluates a formula in x and writes the output file" },
  { "Option  -R  出力ファイルを作成後、ＺＥＰを実行します",
    "Option  -R  runs ZEP on the output file once it is written" },
  { "組み込み演算子 (,);^;*,/;MOD;+,-",
    "Operators      (,);^;*,/;MOD;+,-" },
  { "組み込み関数   SIN,COS,TAN,ASIN,ACOS,ATAN",
    "Functions      SIN,COS,TAN,ASIN,ACOS,ATAN" },
  { "               SINH,COSH,TANH,RAD,DEG",
    "               SINH,COSH,TANH,RAD,DEG" },
  { "               LN,LOG,EXP,TEN",
    "               LN,LOG,EXP,TEN" },
  { "               SQRT,ABS,SGN,INT",
    "               SQRT,ABS,SGN,INT" },
  { "組み込み定数   E,PI",
    "Constants      E,PI" },
  { "無効なオプションを発見しました",
    "Invalid option" },
  { "数式が長すぎます",
    "The formula is too long" },
  { "数式の",
    "Error at character " },
  { "文字目でエラーが発生しました",
    " of the formula" },
  { "数式がありません",
    "The formula is missing" },
  { "ｘの下限が指定されていません",
    "The lower limit of x is missing" },
  { "ｘの下限の式にｘを使ってはいけません",
    "The lower limit of x must not use x" },
  { "ｘの上限が指定されていません",
    "The upper limit of x is missing" },
  { "ｘの上限の式にｘを使ってはいけません",
    "The upper limit of x must not use x" },
  { "ｘの増分が指定されていません",
    "The increment of x is missing" },
  { "ｘの増分の式にｘを使ってはいけません",
    "The increment of x must not use x" },
  { "出力ファイルが開けません",
    "Cannot open the output file" },
  { "出力ファイルに書き込めません",
    "Cannot write to the output file" },
  { "出力ファイルは他のＫＵＲＶＥＸが使用中です",
    "The output file is in use by another KURVEX" },
  { "ｘの増分が０です",
    "The increment of x is zero" },
  { "ｘの増分が小さすぎます",
    "The increment of x is too small" },
  { "ＺＥＰに渡せない文字がファイル名にあります",
    "The file name has a character that cannot be passed to ZEP" },
  { "計算式において",
    "In the formula: " },
  { "下限の計算式において",
    "In the lower limit: " },
  { "上限の計算式において",
    "In the upper limit: " },
  { "増分の計算式において",
    "In the increment: " },
  { "文法上のエラーが見つかりました",
    "syntax error" },
  { "）に対応する（がありません",
    "a ')' has no matching '('" },
  { "（に対応する）がありません",
    "a '(' has no matching ')'" },
  { "関数の呼出方法が間違っています",
    "a function name is not followed by '('" },
  { "Usage：ZEP [オプション] [-L]データファイル...（８つまで）",
    "Usage: ZEP [options] [-L]datafile... (up to eight)" },
  { "　　　　データファイル（- は標準入力）のグラフを表示します",
    "        Draws the graph of the data files (- is standard input)" },
  { "-o FILE       ＳＶＧ画像をファイルに書きます（- は標準出力）",
    "-o FILE       writes an SVG picture to FILE (- is standard output)" },
  { "--ascii       ＡＳＣＩＩ文字で描きます",
    "--ascii       draws with ASCII characters" },
  { "--unicode     点字の文字で描きます",
    "--unicode     draws with braille characters" },
  { "--size WxH    大きさ（桁数x行数、ＳＶＧでは画素数）",
    "--size WxH    the size (columns x lines; pixels for SVG)" },
  { "環境変数 ZEP_SVG=FILE は -o FILE と同じです",
    "ZEP_SVG=FILE in the environment works as -o FILE" },
  { "データファイルが開けません",
    "Cannot open the data file" },
  { "データファイルが読めません",
    "Cannot read the data file" },
  { "データファイルの",
    "Line " },
  { "行目が二つの数値ではありません",
    " of the data file is not two numbers" },
  { "行目が長すぎます",
    " of the data file is too long" },
  { "ＳＶＧファイルに書き込めません",
    "Cannot write to the SVG file" },
  { "標準出力に書き込めません",
    "Cannot write to standard output" },
  { "一時ファイルに書き込めません",
    "Cannot write to a temporary file" },
  { "表示できる点がありません",
    "No points to show" },
  { "点",
    "points" },
  { "欠損",
    "gaps" },
  { "範囲外",
    "off scale" },
  { "--title TEXT  表題（既定はファイル名）",
    "--title TEXT  the title (the file name by default)" },
  { "--xlabel TEXT ｘ軸の名前",
    "--xlabel TEXT the name of the x axis" },
  { "--ylabel TEXT ｙ軸の名前",
    "--ylabel TEXT the name of the y axis" },
  { "--xlim A:B    ｘ軸の範囲（片方を空けると自動）",
    "--xlim A:B    the range of x (an end left empty is automatic)" },
  { "--ylim A:B    ｙ軸の範囲（片方を空けると自動）",
    "--ylim A:B    the range of y (an end left empty is automatic)" },
  { "--log x|y|xy  対数の軸",
    "--log x|y|xy  logarithmic axes" },
  { "--using X:Y   描く欄の番号か名前（既定は 1:2）",
    "--using X:Y   the numbers or names of the fields drawn (1:2 by default)" },
  { "--color WHEN  端末の色（auto、always、never）",
    "--color WHEN  colour in the terminal (auto, always, never)" },
  { "--help        この説明を表示します",
    "--help        shows this text" },
  { "--version     版を表示します",
    "--version     shows the version" },
  { "データファイルは８つまでです",
    "At most eight data files can be drawn" },
  { "範囲の端が数値ではありません",
    "An end of the range is not a number" },
  { "範囲が空か逆向きです",
    "The range is empty or reversed" },
  { "対数の軸の範囲は正の数でなければなりません",
    "The range of a logarithmic axis must be positive" },
  { "--log には x、y、xy のどれかを指定します",
    "--log takes x, y or xy" },
  { "--using には X:Y の形で１から５１２までの欄の番号か見出しの名前を指定します",
    "--using takes two fields as X:Y, by number from 1 to 512 or by header name" },
  { "--color には auto、always、never のどれかを指定します",
    "--color takes auto, always or never" },
  { "データファイルが端末です",
    "The data file is a terminal" },
  { "-i            端末で拡大・移動して値を読みます",
    "-i            zooms, pans and reads values in the terminal" },
  { "-i には標準入力と標準出力が端末でなければなりません",
    "-i needs a terminal as standard input and standard output" },
  { "この環境では -i は使えません",
    "-i is not available on this system" },
  { "行目",
    "" },
  { "ＳＶＧ画像を書きました",
    "SVG picture written to" },
  { "",
    "line " },
  { "--size には端末では 30x8 から 400x200、ＳＶＧでは 200x150 から 2000x2000 までの大きさを指定します",
    "--size takes 30x8 to 400x200 in the terminal, 200x150 to 2000x2000 for SVG" },
  { "行目に欄が三つ以上あります（--using X:Y で二つを選びます）",
    " of the data file has three or more fields: choose two with --using X:Y" },
  { "--summary     ＳＶＧ画像にも要約の行を書きます",
    "--summary     the summary lines in the SVG picture too" },
  { "--separator C 欄の区切りの文字（空白のほか。既定は ,）",
    "--separator C the byte between fields besides blanks (, by default)" },
  { "--name NAME   凡例の曲線の名前（ファイルの順に一つずつ）",
    "--name NAME   the curve's name in the legend (one per file, in order)" },
  { "--separator には数値や注釈に使わない１バイトの文字を指定します",
    "--separator takes one byte that is not part of a number or a comment" },
  { "--using の名前の欄がデータファイルの見出しの行にありません",
    "--using names a field that the data file's header line does not have" },
  { "--name がデータファイルより多くあります",
    "There are more --name options than data files" },
};
// clang-format on

std::string in_english(const std::string& japanese) {
  // Some messages are part of longer ones. If "計算式において" were replaced before "下限の計算式において", the
  // "下限の" in front would stay Japanese, so the longest go first. The list is built once, on the
  // first call, and points into MESSAGE_PAIRS, which must be constructed by then and stay
  // unchanged.
  static const std::vector<const message_pair*> longest_first = [] {
    std::vector<const message_pair*> sorted;
    for (const message_pair& pair : MESSAGE_PAIRS) {
      // One pair has no Japanese text, only an English one. replace_all cannot search for an empty
      // text, so it is left out.
      if (*pair.japanese != '\0') {
        sorted.push_back(&pair);
      }
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const message_pair* a, const message_pair* b) {
                       return std::strlen(a->japanese) >
                              std::strlen(b->japanese);
                     });
    return sorted;
  }();
  std::string text = japanese;
  for (const message_pair* pair : longest_first) {
    text = replace_all(text, pair->japanese, pair->english);
  }
  // The English messages are pure ASCII, so a byte of 0x80 or above is Japanese that no pair
  // covers: a new message needs an entry in MESSAGE_PAIRS. One failure per text is enough, hence
  // the break.
  for (unsigned char ch : text) {
    if (ch >= 0x80) {
      ADD_FAILURE() << "no English for the message \"" << japanese << "\"";
      break;
    }
  }
  return text;
}

std::string in_locale_messages(const std::string& japanese,
                               const std::string& locale) {
  return table_locale_language(locale) == LANGUAGE_ENGLISH
             ? in_english(japanese)
             : in_encoding(japanese, table_locale_encoding(locale));
}

// testing_windows has to be asked first, since windows_runners gives null otherwise and a string
// cannot be built from that.
bool windows_shift_jis_runs() {
  struct stat locale;
  return testing_windows() &&
         stat((std::string(windows_runners()) + "/locale/ja_JP.UTF-8/LC_CTYPE")
                  .c_str(),
              &locale) == 0;
}

void check_case(const e2e_case& c, const std::string& locale) {
  check_case(c, locale, table_locale_encoding(locale));
}

// Runs a case and compares all that it left. The expectations are EXPECT and not ASSERT, so one
// run shows the differences in status, outputs and files together. GTEST_SKIP returns from this
// function only; a caller that does more after it goes on.
void check_case(const e2e_case& c, const std::string& locale,
                message_encoding expected) {
  const bool windows = testing_windows();
  if (c.windows_only && !windows) {
    GTEST_SKIP() << "a row of the Windows programs";
  }
  if (windows) {
    if (const char* reason = windows_skip_reason(c)) {
      GTEST_SKIP() << reason;
    }
    if (expected == ENCODING_EUC_JP) {
      GTEST_SKIP() << "no Windows code page gives EUC-JP messages";
    }
    if (expected == ENCODING_UTF8 && locale != "C" &&
        locale != ENGLISH_LOCALE) {
      GTEST_SKIP() << "the Linux locale does not reach the Windows program: "
                      "its ANSI code page, 1252 as in the C run, gives UTF-8";
    }
    // Even a case that expects plain UTF-8 needs the built locale here, because the C run is
    // Japanese by table_locale_language; only the English locale does without it.
    if (table_locale_language(locale) == LANGUAGE_JAPANESE &&
        !windows_shift_jis_runs()) {
      GTEST_SKIP() << "no ja_JP.UTF-8 locale was built for wine (localedef), "
                      "which gives the Japanese interface language (and, "
                      "for Shift-JIS, code page 932)";
    }
  }
#if defined(KURVEX_EMULATED_X86_64)
  if (c.name == "DifferenceOfNaNs") {
    GTEST_SKIP() << "qemu-x86_64 gives the difference of two NaNs the "
                    "sign of the second, where x86-64 processors keep the "
                    "first's";
  }
#endif
  const run_result r = run_case(c, locale);
  const bool english = table_locale_language(locale) == LANGUAGE_ENGLISH;
  std::string expected_out;
  // A localized piece is a message and follows the run's language and encoding. Another piece
  // holds bytes that the program passes on, which stay as they are except in Windows runs with
  // Shift-JIS messages.
  for (const piece& p : c.out) {
    if (p.localized) {
      expected_out +=
          english ? in_english(p.bytes) : in_encoding(p.bytes, expected);
    } else {
      expected_out += windows && expected == ENCODING_SHIFT_JIS
                          ? windows_echo(p.bytes)
                          : p.bytes;
    }
  }
  EXPECT_FALSE(r.signaled) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, c.status);
  EXPECT_TRUE(same_bytes("stdout", expected_out, r.out));
  EXPECT_TRUE(same_bytes("stderr", c.err, r.err));
  if (!c.data_file.empty() && c.data_file[0] != '/') {
    // An expected file that is not set means that none may exist, while an empty one means that it
    // must exist with no bytes in it.
    if (c.file) {
      if (r.file) {
        EXPECT_TRUE(same_bytes("data file", *c.file, *r.file));
      } else {
        ADD_FAILURE() << "data file missing";
      }
    } else {
      EXPECT_FALSE(r.file.has_value()) << "data file exists";
    }
  }
  // front() is evaluated only when the expectation fails, and then the list has at least one name.
  EXPECT_TRUE(r.others.empty()) << "unexpected file in the working folder: "
                                << r.others.front();
  for (std::size_t i = 0; i < c.aux_after.size(); ++i) {
    const named_file& f = c.aux_after[i];
    const std::optional<std::string>& actual = r.aux[i].second;
    // Empty expected bytes stand for a file that must not have been written. A case can therefore
    // not ask for a file that exists and is empty.
    if (f.bytes.empty()) {
      EXPECT_FALSE(actual.has_value()) << f.name << " was written";
    } else if (!actual) {
      ADD_FAILURE() << f.name << " was not written";
    } else {
      EXPECT_TRUE(same_bytes(f.name.c_str(), f.bytes, *actual));
    }
  }
}

// googletest accepts only letters, digits and underscores here and wants each name once in a
// suite. Locales without a suffix of their own share "_Other", so a suite can hold only one of
// them.
std::string e2e_name(
    const ::testing::TestParamInfo<std::tuple<e2e_case, std::string>>& info) {
  const std::string& locale = std::get<1>(info.param);
  return std::get<0>(info.param).name + (locale == "C"         ? "_C"
                                         : locale == "C.UTF-8" ? "_Utf8"
                                         : locale == SHIFT_JIS_LOCALE
                                             ? "_ShiftJis"
                                         : locale == EUC_JP_LOCALE  ? "_EucJp"
                                         : locale == ENGLISH_LOCALE ? "_English"
                                                                    : "_Other");
}

std::vector<piece> usage_text() {
  // A single localized piece, so the English form comes from replacing its parts by MESSAGE_PAIRS;
  // a change to a line here needs the same change in its pair. The line ends are part of the
  // expected bytes.
  return {
    ja("ＫＵＲＶＥＸ．ＥＸＥ version 1.1 by ぽろにか\r\n"
       "Usage：KURVEX -option \"数式;下限;上限;増分\" 出力ファイル\r\n"
       "　　　　ｘを含んだ数式を計算し出力ファイルを作ります\r\n"
       "Option  -R  出力ファイルを作成後、ＺＥＰを実行します\r\n"
       "組み込み演算子 (,);^;*,/;MOD;+,-\r\n"
       "組み込み関数   SIN,COS,TAN,ASIN,ACOS,ATAN\r\n"
       "               SINH,COSH,TANH,RAD,DEG\r\n"
       "               LN,LOG,EXP,TEN\r\n"
       "               SQRT,ABS,SGN,INT\r\n"
       "組み込み定数   E,PI\r\n"),
  };
}

const char* kurvex_path() {
  // The program named in the environment goes before the Windows runner, and that before the one
  // of this build, so a single variable points the tests at another binary. Set but empty, it has
  // no effect.
  const char* chosen = std::getenv("KURVEX_UNDER_TEST");
  if (chosen != nullptr && *chosen != '\0') {
    return chosen;
  }
  if (testing_windows()) {
    // The string is static because the pointer returned leads into it. It is built on the first
    // call, and a later change of KURVEX_WINDOWS is not seen.
    static const std::string windows = std::string(windows_runners()) + "/kurvex";
    return windows.c_str();
  }
  return KURVEX_PATH;
}

// A process that kills child by SIGKILL after `seconds`, unless it is
// stopped first (stop_watchdog, once child is waited for).
pid_t start_watchdog(pid_t child, unsigned seconds) {
  // A failed fork gives -1, and the run then goes on without a time limit; stop_watchdog accepts
  // that value.
  pid_t watchdog = fork();
  if (watchdog == 0) {
    // Holds none of the test's pipes open (a reader waits for their end).
    for (int fd = 0; fd < 1024; ++fd) {
      close(fd);
    }
    sleep(seconds);
    kill(child, SIGKILL);
    _exit(0);
  }
  return watchdog;
}

void stop_watchdog(pid_t watchdog) {
  // A watchdog that was never started is -1, and kill with -1 would send the signal to every
  // process that the user may signal.
  if (watchdog > 0) {
    kill(watchdog, SIGKILL);
    // The killed watchdog is waited for as well, or a zombie would remain after each run.
    while (waitpid(watchdog, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

unsigned run_time_limit_seconds() {
  return RUN_TIME_LIMIT_SECONDS;
}

// Appends up to count bytes and comes back early, without a report, at the end of the data or on
// an error; the caller sees that from the length. With SIZE_MAX it reads to the end, which a pipe
// reaches only when no process holds its write end open.
void read_exactly(int fd, std::size_t count, std::string* into) {
  char buffer[65536];
  while (count > 0) {
    // Never asks for more than is still wanted, so that the bytes after count stay in the pipe, as
    // piped_run needs to keep it full.
    long got = read(fd, buffer, count < sizeof buffer ? count : sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return;
    }
    into->append(buffer, static_cast<std::size_t>(got));
    count -= static_cast<std::size_t>(got);
  }
}

// Its main thread asleep (and, where the kernel names it, in the pipe's
// write).
bool asleep_in_pipe_write(pid_t pid) {
  std::string stat =
      read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  // The line reads "pid (name) S ...", and the name may hold a ')' itself: in "81 (a) b) S 1" only
  // the last one ends the name. The state letter stands two characters behind it.
  std::size_t after_name = stat.rfind(')');
  if (after_name == std::string::npos || after_name + 2 >= stat.size() ||
      stat[after_name + 2] != 'S') {
    return false;
  }
  std::string wchan =
      read_file("/proc/" + std::to_string(pid) + "/wchan").value_or("");
  // An empty text or "0" means that the kernel does not tell where the process sleeps, and then
  // the state S alone has to do.
  return wchan.empty() || wchan == "0" ||
         wchan.find("pipe_write") != std::string::npos;
}

// Asks how many bytes wait to be read without taking any out. The -1 of a failure never counts as
// a filled pipe in piped_run.
int bytes_in_pipe(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Lets kurvex write into a small pipe, reads stop_after bytes, waits until the run is stuck in a
// write, and sends the case's signals. With drain_first the rest is read at once; otherwise the
// run first gets time to end while nobody reads. The result tells whether it was blocked, whether
// it ended that way, and what came through the pipe in all.
piped_result piped_run(const piped_case& c) {
  piped_result result;
  const std::string root = make_temp_folder();
  std::vector<std::string> args = c.args;
  args.insert(args.begin(), kurvex_path());
  std::vector<std::string> env = { "PATH=/usr/bin:/bin", "LC_ALL=C" };
  keep_sanitizer_options(&env);
  std::vector<char*> argv = pointers_to(args);
  std::vector<char*> envp = pointers_to(env);
  int pipe_ends[2];
  // Close-on-exec keeps both original ends out of the program, which has only the copy that dup2
  // makes as its standard output. Had it the read end too, the pipe would never look abandoned to
  // it.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  fcntl(pipe_ends[1], F_SETPIPE_SZ, PIPE_ROOM);
  const std::string err_path = root + "/stderr";
  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || chdir(root.c_str()) != 0) {
      _exit(127);
    }
    dup2(in, 0);
    dup2(pipe_ends[1], 1);
    dup2(err, 2);
    start_as_a_shell_does();
    // Binds the run to the first processor that the test may use; the binding survives execve. The
    // set that was searched is reused for the answer, so the loop has to stop right there.
    if (c.one_cpu) {
      cpu_set_t set;
      if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
          if (CPU_ISSET(cpu, &set)) {
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
            break;
          }
        }
      }
    }
    // No core of the runs that SIGQUIT ends, whatever the tests' limit.
    rlimit no_core = { 0, 0 };
    setrlimit(RLIMIT_CORE, &no_core);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  // The test's own copy of the write end must go, or the last read_exactly would wait for an end
  // of data that never comes.
  close(pipe_ends[1]);
  pid_t watchdog = start_watchdog(child, RUN_TIME_LIMIT_SECONDS * 2);
  read_exactly(pipe_ends[0], c.stop_after, &result.out);
  // Blocked: the pipe holds the same bytes (as many as the writer could
  // put in it) and the process sleeps, for a while.
  int still = 0;
  int before = -1;
  // Twenty looks in a row, about a millisecond apart, must find the same filled pipe and a
  // sleeping process. Any change sets the count back to 0, and the first look never counts,
  // because before is -1. After 20000 looks it gives up; the signals are then still sent, with
  // blocked false.
  for (int waited = 0; waited < 20000 && still < 20; ++waited) {
    int in_pipe = bytes_in_pipe(pipe_ends[0]);
    bool same = in_pipe > 0 && in_pipe == before;
    still = same && asleep_in_pipe_write(child) ? still + 1 : 0;
    before = in_pipe;
    usleep(1000);
  }
  result.blocked = still >= 20;
  // The pause lies between two signals, not before the first. The child has not been waited for
  // yet, so its process number is still its own even if it has ended.
  for (std::size_t i = 0; i < c.signals.size(); ++i) {
    if (i > 0) {
      usleep(static_cast<useconds_t>(c.pause_ms) * 1000);
    }
    kill(child, c.signals[i]);
  }
  int status = 0;
  bool ended = false;
  if (!c.drain_first) {
    for (int waited = 0; waited < RUN_END_WAIT_MS && !ended; ++waited) {
      // With WNOHANG waitpid gives 0 while the run goes on. Once it gives the child, the status is
      // collected and cannot be had a second time, which is why ended guards the wait further
      // down.
      ended = waitpid(child, &status, WNOHANG) == child;
      if (!ended) {
        usleep(1000);
      }
    }
    result.ended_stopped = ended;
  }
  // What the run had put in the pipe can still be read after its end, so the output is complete on
  // both ways here. For a run still blocked, this reading is what lets its write go on.
  read_exactly(pipe_ends[0], SIZE_MAX, &result.out);
  close(pipe_ends[0]);
  if (!ended) {
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  stop_watchdog(watchdog);
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = read_file(err_path).value_or("");
  remove_tree(root);
  return result;
}
