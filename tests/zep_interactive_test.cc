// zep -i end to end, driven under tmux: each test starts a tmux server of
// its own (its own socket folder and name), runs zep in a pane of 100 x 30
// cells through a script that records the terminal's modes before and
// after, types keys with send-keys and reads the screen with capture-pane,
// polling until the expected screen appears (never a fixed sleep). Screens
// are compared with golden files (KURVEX_UPDATE_GOLDEN=1 rewrites them).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness.h"

namespace {

const std::string GOLDEN_DIR = ZEP_GOLDEN_DIR;
const char* const TMUX_PATH = "/usr/bin/tmux";
constexpr auto SCREEN_TIMEOUT = std::chrono::seconds(60);

bool update_golden() {
  const char* update = std::getenv("KURVEX_UPDATE_GOLDEN");
  return update != nullptr && *update != '\0';
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

std::string in_utf8(const std::string& text) {
  return text;
}

// A tmux server of the test's own, with one session "zep" whose pane runs
// a script in a fresh folder.
class tmux_pane {
 public:
  tmux_pane() : work_(make_temp_folder()) {
    socket_ =
        "zep-test-" + std::to_string(getpid()) + "-" + std::to_string(++count_);
  }
  ~tmux_pane() {
    tmux({ "kill-server" });
    remove_tree(work_);
  }
  tmux_pane(const tmux_pane&) = delete;
  tmux_pane& operator=(const tmux_pane&) = delete;

  const std::string& work() const {
    return work_;
  }

  // Makes a data file with kurvex.
  void table(const std::string& table_argument, const std::string& name) {
    program_run made = run_program({ KURVEX_PATH, table_argument, work_ + "/" + name },
                                   { "LC_ALL=C" }, work_);
    EXPECT_EQ(made.status, 0) << table_argument;
  }

  // Runs `command` (shell text) in the pane, between two records of the
  // terminal's modes; "ZEP ENDED" shows once it has ended. $ZEP is zep,
  // and zep.pid gets the PID of what `command` runs with "exec" after
  // "echo $$ > zep.pid;".
  void start(const std::string& command, int columns = 100, int rows = 30) {
    write_file(work_ + "/run.sh",
               "stty -a > before.txt\n"
               "printf 'MAIN SCREEN\\n'\n"
               "ZEP=" +
                   shell_quoted(ZEP_PATH) +
                   "\n"
                   "KURVEX=" +
                   shell_quoted(KURVEX_PATH) + "\n" + command +
                   "\n"
                   "echo \"status=$?\" > status.txt\n"
                   "stty -a > after.txt\n"
                   "printf 'ZEP ENDED\\n'\n"
                   "exec sleep 600\n",
               0644);
    program_run started =
        tmux({ "new-session", "-d", "-s", "zep", "-x", std::to_string(columns),
               "-y", std::to_string(rows), "-c", work_, "sh", "run.sh" });
    ASSERT_EQ(started.status, 0) << started.err;
  }

  // zep -i with args, its PID in zep.pid.
  void start_zep(const std::string& args, int columns = 100, int rows = 30) {
    start("sh -c 'echo $$ > zep.pid; exec \"$0\" \"$@\"' \"$ZEP\" -i " + args,
          columns, rows);
  }

  program_run tmux(std::vector<std::string> args) {
    args.insert(args.begin(), { TMUX_PATH, "-L", socket_, "-f", "/dev/null" });
    return run_program(
        args,
        { "LC_ALL=C.UTF-8", "PATH=/usr/bin:/bin", "TMUX_TMPDIR=" + work_,
          "HOME=" + work_, "NO_COLOR=1" },
        work_);
  }

  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args = { "send-keys", "-t", "zep" };
    args.insert(args.end(), names.begin(), names.end());
    EXPECT_EQ(tmux(args).status, 0);
  }

  std::string screen() {
    return tmux({ "capture-pane", "-p", "-t", "zep" }).out;
  }

  std::string pane_flags() {
    return tmux({ "display-message", "-p", "-t", "zep",
                  "#{alternate_on} #{cursor_flag} #{wrap_flag}" })
        .out;
  }

  // Waits until the screen holds `text`; returns the screen.
  std::string wait_for(const std::string& text) {
    auto until = std::chrono::steady_clock::now() + SCREEN_TIMEOUT;
    std::string shown;
    while (std::chrono::steady_clock::now() < until) {
      shown = screen();
      if (shown.find(text) != std::string::npos) {
        return shown;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no \"" << text << "\" on the screen:\n" << shown;
    return shown;
  }

  // Waits until the screen is the golden one (or, when updating them,
  // until it holds `ready` and stays the same, and keeps it).
  void expect_screen(const std::string& golden, const std::string& ready) {
    std::string path = GOLDEN_DIR + "/" + golden;
    if (update_golden()) {
      std::string shown = wait_for(ready);
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string again = screen();
        if (again == shown) {
          break;
        }
        shown = again;
      }
      write_file(path, shown, 0644);
      return;
    }
    std::optional<std::string> expected = read_file(path);
    ASSERT_TRUE(expected.has_value()) << "no golden file " << golden;
    auto until = std::chrono::steady_clock::now() + SCREEN_TIMEOUT;
    std::string shown;
    while (std::chrono::steady_clock::now() < until) {
      shown = screen();
      if (shown == *expected) {
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(same_bytes(golden.c_str(), *expected, shown));
  }

  // The PID of zep, once it has started.
  pid_t zep_pid() {
    auto until = std::chrono::steady_clock::now() + SCREEN_TIMEOUT;
    while (std::chrono::steady_clock::now() < until) {
      std::optional<std::string> pid = read_file(work_ + "/zep.pid");
      if (pid.has_value() && !pid->empty() && pid->back() == '\n') {
        return static_cast<pid_t>(std::stol(*pid));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "zep did not start";
    return -1;
  }

  // After the run ended: its status, the main screen back (the line
  // before the run on it, unless what the run printed there scrolled it
  // away) with the cursor shown and wrapping on, and the terminal's modes
  // as before (its size apart).
  void expect_restored(int status, const std::string& what,
                       bool main_screen_line = true) {
    std::string shown = wait_for("ZEP ENDED");
    EXPECT_EQ(shown.find("MAIN SCREEN") != std::string::npos, main_screen_line)
        << what << shown;
    EXPECT_EQ(pane_flags(), "0 1 1\n") << what;
    EXPECT_EQ(read_file(work_ + "/status.txt"),
              "status=" + std::to_string(status) + "\n")
        << what;
    std::string before = read_file(work_ + "/before.txt").value_or("");
    std::string after = read_file(work_ + "/after.txt").value_or("");
    ASSERT_NE(before.find('\n'), std::string::npos) << what;
    EXPECT_EQ(after.substr(after.find('\n')), before.substr(before.find('\n')))
        << what;
  }

 private:
  static inline int count_ = 0;
  std::string work_;
  std::string socket_;
};

// The fields of line n (from 1) of a data file, as "X <x>  Y <y>  n行目".
std::string readout_of_line(const std::string& path, int n) {
  std::optional<std::string> bytes = read_file(path);
  EXPECT_TRUE(bytes.has_value());
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) {
    at = bytes->find('\n', at) + 1;
  }
  std::string line = bytes->substr(at, bytes->find('\n', at) - at);
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  std::size_t blank = line.find(' ');
  return "X " + line.substr(0, blank) + "  Y " + line.substr(blank + 1) + "  " +
         std::to_string(n) + "行目";
}

const char* const NO_TMUX_UNDER_WINE =
    "the interactive view is refused on Windows";

// Every test here drives zep in a tmux pane: where tmux is not installed,
// each one is skipped at once and says so, instead of waiting out the
// screen timeouts. (Under wine the tests say for themselves what they
// skip.)
class zep_interactive : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_windows() && access(TMUX_PATH, X_OK) != 0) {
      GTEST_SKIP() << TMUX_PATH
                   << " is missing: zep -i's tests drive it in a tmux pane "
                      "(apt-get install tmux)";
    }
  }
};

// The first picture, a zoom, pans (with < > and Page Up / Page Down), the
// way back, the y zoom and its autoscale, the first view again, and a
// change of the window's size; then q.
TEST_F(zep_interactive, ZoomPanAndResize) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start_zep("sin.dat");
  pane.expect_screen("interactive_first.txt", "1行目");
  pane.keys({ "+" });
  pane.expect_screen("interactive_zoom.txt", "x 0..3.142");
  pane.keys({ ">" });
  pane.expect_screen("interactive_pan.txt", "x 1.571..4.712");
  // Back by exactly the same half span.
  pane.keys({ "<" });
  pane.expect_screen("interactive_zoom.txt", "x 0..3.142");
  pane.keys({ "NPage" });
  pane.expect_screen("interactive_pan.txt", "x 1.571..4.712");
  pane.keys({ "PPage" });
  pane.expect_screen("interactive_zoom.txt", "x 0..3.142");
  pane.keys({ "Up" });
  pane.expect_screen("interactive_y_zoom.txt", "y -0.01562..0.5");
  pane.keys({ "a" });
  pane.expect_screen("interactive_zoom.txt", "x 0..3.142");
  pane.keys({ "-" });
  pane.expect_screen("interactive_first.txt", "x 0..6.283");
  pane.keys({ "+", "0" });
  pane.expect_screen("interactive_first.txt", "x 0..6.283");
  pane.tmux({ "resize-window", "-t", "zep", "-x", "70", "-y", "20" });
  pane.expect_screen("interactive_resized.txt", "1行目");
  pane.keys({ "q" });
  pane.expect_restored(0, "q");
}

// The cursor shows the fields of its line as the file has them, steps
// from point to point both ways (across the blocks of the line index in a
// long file, where the view follows it), tells gaps and points off the
// scale, and Tab takes it to the next file.
TEST_F(zep_interactive, CursorReadsTheDataFilesLine) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  {
    tmux_pane pane;
    pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
    pane.table("COS(X);0;2*PI;PI/32", "cos.dat");
    pane.start_zep("sin.dat cos.dat");
    const std::string sin_path = pane.work() + "/sin.dat";
    pane.wait_for(readout_of_line(sin_path, 1) + "  sin.dat");
    pane.keys({ "Right", "Right", "Right", "Right", "Right" });
    pane.wait_for(readout_of_line(sin_path, 6) + "  sin.dat");
    pane.keys({ "Left", "Left" });
    pane.wait_for(readout_of_line(sin_path, 4) + "  sin.dat");
    pane.keys({ "Tab" });
    pane.wait_for(readout_of_line(pane.work() + "/cos.dat", 4) + "  cos.dat");
    pane.keys({ "Escape" });
    pane.expect_restored(0, "Escape");
  }
  {
    // 30,000 lines: the index keeps every 32nd line's offset. The first
    // cursor is the first point inside --xlim; stepping left leaves the
    // view, which follows.
    tmux_pane pane;
    pane.table("X;0;29999;1", "long.dat");
    pane.start_zep("--xlim 29000:29999 long.dat");
    const std::string path = pane.work() + "/long.dat";
    pane.wait_for(readout_of_line(path, 29001) + "  long.dat");
    pane.keys({ "Left", "Left", "Left" });
    pane.wait_for(readout_of_line(path, 28998) + "  long.dat");
    pane.keys({ "Right" });
    pane.wait_for(readout_of_line(path, 28999) + "  long.dat");
    pane.keys({ "C-d" });
    pane.expect_restored(0, "Ctrl-D");
  }
  {
    tmux_pane pane;
    write_file(pane.work() + "/odd.dat",
               "0 1\n1 +NAN\n2 +INF\n\n3 2e0\n4 1.5\n", 0644);
    pane.start_zep("odd.dat");
    pane.wait_for("X 0  Y 1  1行目  odd.dat");
    pane.keys({ "Right" });
    pane.wait_for("X 1  Y +NAN  2行目  odd.dat  欠損");
    pane.keys({ "Right" });
    pane.wait_for("X 2  Y +INF  3行目  odd.dat  範囲外");
    pane.keys({ "Right" });
    pane.wait_for("X 3  Y 2e0  5行目  odd.dat");
    pane.keys({ "q" });
    pane.expect_restored(0, "q");
  }
}

// Keys typed ahead all count, in order, and the picture is drawn once for
// the view they made: a burst of arrow keys longer than one read (whose
// escape sequences a read cuts in two) moves the cursor by each of them
// and does not end zep; + + + zooms three times, 20 > pan 20 times (into
// a view without points, which still has its ranges).
TEST_F(zep_interactive, EveryKeyTypedAheadCounts) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start_zep("sin.dat");
  const std::string path = pane.work() + "/sin.dat";
  pane.wait_for(readout_of_line(path, 1));
  pane.keys(std::vector<std::string>(40, "Right"));
  pane.wait_for(readout_of_line(path, 41) + "  sin.dat");
  pane.keys(std::vector<std::string>(40, "Left"));
  pane.wait_for(readout_of_line(path, 1) + "  sin.dat");
  pane.keys({ "+", "+", "+" });
  pane.wait_for("x 0..0.7854  y -0.025..0.8 | X");
  pane.keys(std::vector<std::string>(20, ">"));
  pane.wait_for("x 7.854..8.6394  y -0.025..0.8  表示できる点がありません | X");
  pane.keys(std::vector<std::string>(20, "<"));
  pane.wait_for("x 0..0.7854  y -0.025..0.8 | X");
  EXPECT_EQ(pane.zep_pid() > 0 && kill(pane.zep_pid(), 0) == 0, true);
  pane.keys({ "q" });
  pane.expect_restored(0, "q");
}

// Zoomed in between two points of a coarse table, the view shows the
// segment across it. A view without points (panned beyond the data) keeps
// its ranges on the status line, and every key works from it: the pans,
// the zoom out, the y zoom, and the cursor, which brings the view back to
// its point.
TEST_F(zep_interactive, EmptyViewIsNoDeadEnd) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start_zep("sin.dat");
  const std::string path = pane.work() + "/sin.dat";
  pane.wait_for(readout_of_line(path, 1));
  pane.keys({ "Right", "Right", "Right" });
  pane.wait_for(readout_of_line(path, 4));
  pane.keys(std::vector<std::string>(8, "+"));
  pane.keys({ ">" });
  pane.wait_for("x 0.30565..0.33019  y 0.30025..0.325 | X");
  pane.keys({ "0", "+", ">", ">", ">", ">", ">" });
  const std::string none = "  表示できる点がありません | X";
  const std::string empty = "x 8.001..11.14  y -1.062..1" + none;
  pane.wait_for(empty);
  struct step {
    const char* key;
    std::string shown;
  };
  const std::vector<step> steps = {
    { "<", "x 6.43..9.572  y -1.062..1" + none },
    { ">", empty },
    { "PPage", "x 6.43..9.572  y -1.062..1" + none },
    { "NPage", empty },
    { "-", "x 6.43..12.71  y -1.062..1" + none },
    { "NPage", "x 9.572..15.86  y -1.062..1" + none },
    { "Up", "x 9.572..15.86  y -0.5469..0.4844" + none },
    { "Down", "x 9.572..15.86  y -1.062..1" + none },
    // The cursor's next point is left of the view, which follows it.
    { "Right", readout_of_line(path, 5) },
  };
  for (const step& s : steps) {
    pane.keys({ s.key });
    pane.wait_for(s.shown);
  }
  EXPECT_EQ(pane.screen().find("表示できる点がありません"), std::string::npos);
  pane.keys({ "q" });
  pane.expect_restored(0, "q");
}

// Where X is monotonic (rising or falling), a redraw of a fixed x range
// reads only the lines in view; the picture and its summary line are the
// same as from a whole pass, which a file that is not monotonic (a last
// line whose X is NaN, one more gap) still takes.
TEST_F(zep_interactive, LinesInViewDrawAsTheWholeFile) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  struct direction {
    const char* table;
    const char* keys;
    const char* shown;
    const char* summary;
  };
  const std::vector<direction> directions = {
    { "SIN(X)*X;0;30;0.001", ">", "x 3.751..7.501  y -2.535..4.34 |",
      "1231 点  欠損 0  範囲外 28770  " },
    { "SIN(X)*X;30;0;-0.001", "<", "x 22.499..26.249  y -13.12..11.62 |",
      "1146 点  欠損 0  範囲外 28855  " },
  };
  for (const direction& d : directions) {
    std::vector<std::string> screens;
    for (bool monotonic : { true, false }) {
      tmux_pane pane;
      pane.table(d.table, "curve.dat");
      if (!monotonic) {
        std::string path = pane.work() + "/curve.dat";
        write_file(path, read_file(path).value_or("") + "+NAN 0\r\n", 0644);
      }
      pane.start_zep("curve.dat");
      pane.wait_for("1行目");
      pane.keys({ "Right", "+", "+", "+", d.keys, d.keys, "Up" });
      std::string screen = pane.wait_for(d.shown);
      std::string summary = d.summary;
      if (!monotonic) {
        summary.replace(summary.find("欠損 0"), 8, "欠損 1");
      }
      EXPECT_NE(screen.find(summary + "curve.dat"), std::string::npos)
          << screen;
      screens.push_back(screen.substr(0, screen.find(summary)));
      pane.keys({ "q" });
      pane.expect_restored(0, "q");
    }
    EXPECT_TRUE(same_bytes(d.table, screens[0], screens[1]));
  }
}

// Tab takes the cursor to the next file's point whose X is nearest to the
// cursor's (the files here have different steps), and back.
TEST_F(zep_interactive, TabGoesToTheNearestX) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.table("COS(X);0;2*PI;PI/16", "cos.dat");
  pane.start_zep("sin.dat cos.dat");
  const std::string sin_path = pane.work() + "/sin.dat";
  const std::string cos_path = pane.work() + "/cos.dat";
  pane.wait_for(readout_of_line(sin_path, 1) + "  sin.dat");
  pane.keys(std::vector<std::string>(8, "Right"));
  pane.wait_for(readout_of_line(sin_path, 9) + "  sin.dat");
  pane.keys({ "Tab" });
  pane.wait_for(readout_of_line(cos_path, 5) + "  cos.dat");
  pane.keys({ "Right" });
  pane.wait_for(readout_of_line(cos_path, 6) + "  cos.dat");
  pane.keys({ "Tab" });
  pane.wait_for(readout_of_line(sin_path, 11) + "  sin.dat");
  pane.keys({ "q" });
  pane.expect_restored(0, "q");
}

// Under an English locale the status line is English: "line N" before
// its file, "gaps" and "off scale" after it, and the note of s.
TEST_F(zep_interactive, StatusLineInEnglish) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  write_file(pane.work() + "/odd.dat", "0 1\n1 +NAN\n2 +INF\n\n3 2e0\n", 0644);
  pane.start(
      "LC_ALL=en_US.UTF-8 sh -c 'echo $$ > zep.pid; exec \"$0\" \"$@\"' "
      "\"$ZEP\" -i odd.dat");
  pane.wait_for("X 0  Y 1  line 1  odd.dat");
  pane.keys({ "Right" });
  pane.wait_for("X 1  Y +NAN  line 2  odd.dat  gaps");
  pane.keys({ "Right" });
  pane.wait_for("X 2  Y +INF  line 3  odd.dat  off scale");
  pane.keys({ "s" });
  pane.wait_for("SVG picture written to zep-1.svg |");
  pane.keys({ "q" });
  pane.expect_restored(0, "q");
}

// s writes the view as the SVG picture zep -o draws for the same options,
// as zep-1.svg, then zep-2.svg; the status line names it.
TEST_F(zep_interactive, SvgOfTheView) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start_zep("--log y sin.dat");
  pane.wait_for("1行目");
  pane.keys({ "s" });
  pane.wait_for("ＳＶＧ画像を書きました zep-1.svg |");
  pane.keys({ "s" });
  pane.wait_for("ＳＶＧ画像を書きました zep-2.svg |");
  pane.keys({ "Right" });
  pane.wait_for("2行目");
  EXPECT_EQ(pane.screen().find("ＳＶＧ"), std::string::npos);
  program_run svg =
      run_program({ ZEP_PATH, "--log", "y", "-o", "-", "sin.dat" },
                  { "LC_ALL=C.UTF-8" }, pane.work());
  EXPECT_EQ(svg.status, 0);
  EXPECT_TRUE(same_bytes("zep-1.svg", svg.out,
                         read_file(pane.work() + "/zep-1.svg").value_or("")));
  EXPECT_TRUE(same_bytes("zep-2.svg", svg.out,
                         read_file(pane.work() + "/zep-2.svg").value_or("")));
  pane.keys({ "q" });
  pane.expect_restored(0, "q");
}

// Every way of leaving puts the terminal back: q, Esc, Ctrl-D (the end of
// input), Ctrl-C and Ctrl-\ (typed: the view's terminal sends no signal),
// and the signals that end it sent to zep's PID, after which it ends as
// the signal does.
TEST_F(zep_interactive, EveryWayOfLeavingRestoresTheTerminal) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  struct way {
    const char* what;
    const char* key;
    int signal_number;
    int status;
  };
  const std::vector<way> ways = {
    { "q", "q", 0, 0 },
    { "Esc", "Escape", 0, 0 },
    { "Ctrl-D", "C-d", 0, 0 },
    // The terminal's interrupt and quit keys are keys of the view, which
    // ends as their signals end a program.
    { "Ctrl-C", "C-c", 0, 128 + SIGINT },
    { "Ctrl-\\", "C-\\", 0, 128 + SIGQUIT },
    { "SIGINT", nullptr, SIGINT, 128 + SIGINT },
    { "SIGTERM", nullptr, SIGTERM, 128 + SIGTERM },
    { "SIGHUP", nullptr, SIGHUP, 128 + SIGHUP },
    { "SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT },
    { "SIGUSR1", nullptr, SIGUSR1, 128 + SIGUSR1 },
    { "SIGUSR2", nullptr, SIGUSR2, 128 + SIGUSR2 },
    { "SIGALRM", nullptr, SIGALRM, 128 + SIGALRM },
    { "SIGPIPE", nullptr, SIGPIPE, 128 + SIGPIPE },
  };
  for (const way& w : ways) {
    tmux_pane pane;
    pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
    pane.start_zep("sin.dat");
    pane.wait_for("1行目");
    EXPECT_EQ(pane.pane_flags(), "1 0 0\n") << w.what;
    if (w.key != nullptr) {
      pane.keys({ w.key });
    } else {
      pid_t pid = pane.zep_pid();
      ASSERT_GT(pid, 0);
      kill(pid, w.signal_number);
    }
    pane.expect_restored(w.status, w.what);
  }
}

// A signal that whoever started zep ignores stays ignored, sent or typed
// (here SIGINT and SIGHUP, as nohup or a shell's trap '' leaves them).
TEST_F(zep_interactive, IgnoredSignalsStayIgnored) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start(
      "trap '' INT HUP\n"
      "sh -c 'echo $$ > zep.pid; exec \"$0\" \"$@\"' \"$ZEP\" -i "
      "sin.dat");
  const std::string path = pane.work() + "/sin.dat";
  pane.wait_for(readout_of_line(path, 1));
  pid_t pid = pane.zep_pid();
  ASSERT_GT(pid, 0);
  pane.keys({ "C-c" });
  kill(pid, SIGINT);
  kill(pid, SIGHUP);
  pane.keys({ "Right" });
  pane.wait_for(readout_of_line(path, 2));
  EXPECT_EQ(kill(pid, 0), 0);
  pane.keys({ "q" });
  pane.expect_restored(0, "q after ignored signals");
}

// The stop signals (sent, or Ctrl-Z typed) put the terminal back before
// zep stops: the shell (with job control, on the pane's pseudo-terminal)
// sees it stopped, with the terminal as before; `fg` continues it, and
// the view comes back whole, its keys working.
TEST_F(zep_interactive, StopPutsTheTerminalBackAndContinueRedraws) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  struct way {
    const char* what;
    const char* key;
    int signal_number;
  };
  const std::vector<way> ways = {
    { "Ctrl-Z", "C-z", SIGTSTP },
    { "SIGTSTP", nullptr, SIGTSTP },
    { "SIGTTIN", nullptr, SIGTTIN },
    { "SIGTTOU", nullptr, SIGTTOU },
  };
  for (const way& w : ways) {
    tmux_pane pane;
    pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
    pane.start(
        "set -m\n"
        "\"$ZEP\" -i sin.dat &\n"
        "echo $! > zep.pid\n"
        "fg > /dev/null\n"
        "echo \"stopped=$?\" > stopped.txt\n"
        "stty -a > stopped_modes.txt\n"
        "printf 'ZEP STOPPED\\n'\n"
        "read answer\n"
        "fg > /dev/null");
    const std::string path = pane.work() + "/sin.dat";
    pane.wait_for(readout_of_line(path, 1));
    pane.keys({ "Right" });
    pane.wait_for(readout_of_line(path, 2));
    if (w.key != nullptr) {
      pane.keys({ w.key });
    } else {
      pid_t pid = pane.zep_pid();
      ASSERT_GT(pid, 0);
      kill(pid, w.signal_number);
    }
    pane.wait_for("ZEP STOPPED");
    EXPECT_EQ(pane.pane_flags(), "0 1 1\n") << w.what;
    EXPECT_EQ(read_file(pane.work() + "/stopped.txt"),
              "stopped=" + std::to_string(128 + w.signal_number) + "\n")
        << w.what;
    std::string before = read_file(pane.work() + "/before.txt").value_or("");
    std::string stopped =
        read_file(pane.work() + "/stopped_modes.txt").value_or("");
    ASSERT_NE(before.find('\n'), std::string::npos) << w.what;
    EXPECT_EQ(stopped.substr(stopped.find('\n')),
              before.substr(before.find('\n')))
        << w.what;
    pane.keys({ "Enter" });
    pane.wait_for(readout_of_line(path, 2));
    EXPECT_EQ(pane.pane_flags(), "1 0 0\n") << w.what;
    pane.keys({ "Right" });
    pane.wait_for(readout_of_line(path, 3));
    pane.keys({ "q" });
    pane.expect_restored(0, w.what);
  }
}

// Continued in the background (bg), zep leaves the terminal to the shell;
// brought to the foreground (fg), it takes the view again.
TEST_F(zep_interactive, ContinuedInTheBackgroundLeavesTheTerminalAlone) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start(
      "set -m\n"
      "\"$ZEP\" -i sin.dat &\n"
      "echo $! > zep.pid\n"
      "fg > /dev/null\n"
      "bg > /dev/null\n"
      "stty -a > background_modes.txt\n"
      "printf 'IN THE BACKGROUND\\n'\n"
      "read answer\n"
      "fg > /dev/null");
  const std::string path = pane.work() + "/sin.dat";
  pane.wait_for(readout_of_line(path, 1));
  pane.keys({ "C-z" });
  pane.wait_for("IN THE BACKGROUND");
  // The shell's own mode, and no picture drawn over its lines.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(pane.pane_flags(), "0 1 1\n");
  EXPECT_EQ(pane.screen().find("1行目"), std::string::npos);
  std::string before = read_file(pane.work() + "/before.txt").value_or("");
  std::string background =
      read_file(pane.work() + "/background_modes.txt").value_or("");
  ASSERT_NE(before.find('\n'), std::string::npos);
  EXPECT_EQ(background.substr(background.find('\n')),
            before.substr(before.find('\n')));
  pane.keys({ "Enter" });
  pane.wait_for(readout_of_line(path, 1));
  pane.keys({ "Right" });
  pane.wait_for(readout_of_line(path, 2));
  pane.keys({ "q" });
  pane.expect_restored(0, "fg after bg");
}

// A terminal that hangs up while zep is in the background ends it too.
// A process's state letter and the CPU time it has used (in clock ticks),
// from /proc; state 0 when it is gone.
struct process_state {
  char state = 0;
  long ticks = 0;
};

process_state state_of(pid_t pid) {
  process_state found;
  std::string stat =
      read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) {
    return found;
  }
  // After the name: the state (field 3), then utime and stime (14, 15).
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field;
  std::vector<std::string> after;
  while (fields >> field) {
    after.push_back(field);
  }
  if (after.size() < 13) {
    return found;
  }
  found.state = after[0][0];
  found.ticks = std::stol(after[11]) + std::stol(after[12]);
  return found;
}

// Started in the background, zep stops (as a job that would set the
// terminal's modes there does) and uses no CPU until the shell brings it
// to the foreground; then it draws, and every key works.
TEST_F(zep_interactive, StartedInTheBackgroundWaitsStopped) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start(
      "set -m\n"
      "\"$ZEP\" -i sin.dat &\n"
      "echo $! > zep.pid\n"
      "printf 'IN THE BACKGROUND\\n'\n"
      "read answer\n"
      "fg > /dev/null");
  pane.wait_for("IN THE BACKGROUND");
  pid_t pid = pane.zep_pid();
  ASSERT_GT(pid, 0);
  auto until = std::chrono::steady_clock::now() + SCREEN_TIMEOUT;
  while (state_of(pid).state != 'T' &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  process_state first = state_of(pid);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  process_state later = state_of(pid);
  EXPECT_EQ(first.state, 'T');
  EXPECT_EQ(later.state, 'T');
  EXPECT_LE(later.ticks - first.ticks, 5) << "CPU time while in the background";
  EXPECT_EQ(pane.screen().find("1行目"), std::string::npos);
  const std::string path = pane.work() + "/sin.dat";
  pane.keys({ "Enter" });
  pane.wait_for(readout_of_line(path, 1));
  pane.keys({ "Right" });
  pane.wait_for(readout_of_line(path, 2));
  pane.keys({ "q" });
  pane.expect_restored(0, "fg after a start in the background");
}

TEST_F(zep_interactive, HangUpInTheBackgroundEndsIt) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  pane.start(
      "set -m\n"
      "\"$ZEP\" -i sin.dat &\n"
      "echo $! > zep.pid\n"
      "fg > /dev/null\n"
      "bg > /dev/null\n"
      "printf 'IN THE BACKGROUND\\n'\n"
      "read answer");
  pane.wait_for("1行目");
  pid_t pid = pane.zep_pid();
  ASSERT_GT(pid, 0);
  pane.keys({ "C-z" });
  pane.wait_for("IN THE BACKGROUND");
  pane.tmux({ "kill-server" });
  auto until = std::chrono::steady_clock::now() + SCREEN_TIMEOUT;
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(kill(pid, 0), 0) << "zep still runs after the hang-up";
}

// Without a terminal on standard input and output -i is refused before
// any file is read (on Windows, where there is no interactive view, with
// its own message); kurvex -R's ZEP -L stays the picture drawn once.
TEST_F(zep_interactive, RefusedWithoutATerminal) {
  std::string work = make_temp_folder();
  write_file(work + "/sin.dat", "0 0\n1 1\n", 0644);
  const std::string zep =
      testing_windows() ? std::string(windows_runners()) + "/zep" : ZEP_PATH;
  program_run run =
      run_program({ zep, "-i", "sin.dat" }, { "LC_ALL=C.UTF-8" }, work);
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(
      run.err,
      testing_windows()
          ? in_utf8("この環境では -i は使えません\n")
          : in_utf8("-i には標準入力と標準出力が端末でなければなりません\n"));
  program_run long_form = run_program({ zep, "--interactive", "missing.dat" },
                                      { "LC_ALL=C.UTF-8" }, work);
  EXPECT_EQ(long_form.status, 255);
  EXPECT_EQ(long_form.err, run.err);
  remove_tree(work);
  if (testing_windows()) {
    return;
  }
  tmux_pane pane;
  pane.table("SIN(X);0;2*PI;PI/32", "sin.dat");
  // Standard input is the terminal, standard output is not.
  pane.start("\"$ZEP\" -i sin.dat > out.txt 2> err.txt");
  pane.expect_restored(255, "-i > out.txt");
  EXPECT_EQ(read_file(pane.work() + "/out.txt"), "");
  EXPECT_EQ(read_file(pane.work() + "/err.txt"),
            "-i には標準入力と標準出力が端末でなければなりません\n");
}

TEST_F(zep_interactive, KurvexLaunchStaysNonInteractive) {
  if (testing_windows()) {
    GTEST_SKIP() << NO_TMUX_UNDER_WINE;
  }
  tmux_pane pane;
  std::string folder = ZEP_PATH;
  folder = folder.substr(0, folder.rfind('/'));
  pane.start("PATH=" + shell_quoted(folder) +
             ":$PATH \"$KURVEX\" -R 'SIN(X);0;2*PI;PI/32' sin.dat");
  std::string shown = pane.wait_for("ZEP ENDED");
  EXPECT_NE(shown.find("65 点  欠損 0  範囲外 0  sin.dat"), std::string::npos)
      << shown;
  pane.expect_restored(0, "kurvex -R", false);
}

}  // namespace
