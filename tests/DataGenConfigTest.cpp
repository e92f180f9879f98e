// The data generator driven by a config file: its reader, its command line, the Kivera 6
// config against the data as it was, and the legibility of the invitation read back by
// OCR (tesseract) from the pictures and from the demo's own frames.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "time/Sync.h"
#include "tests/TestSupport.h"
#include "tools/datagen/Config.h"

namespace {
std::string Kivera6Config() { return SourceDir() + "/tools/datagen/kivera6.ini"; }
std::string LighthouseConfig() { return TestDataDir() + "/datagen/lighthouse.ini"; }

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TProcessResult RunDatagen(const std::vector<std::string>& args, const std::string& workDir = "") {
  return RunProgram(ProgramPath("kivera-datagen"), args, {}, 300, workDir);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    names.push_back(std::filesystem::relative(entry.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

bool HaveTesseract() {
  return HavePosixShell() && RunProgram("/bin/sh", {"-c", "command -v tesseract"}).exitCode == 0;
}

#define SKIP_WITHOUT_TESSERACT() \
  if (!HaveTesseract()) GTEST_SKIP() << "no tesseract (scripts/install-deps.sh installs tesseract-ocr)"

// Capitals, one kind of dash, no white space: OCR splits spaced-out capitals and reads an
// en dash as a hyphen, neither of which makes a line unreadable.
std::string Squeeze(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "–") == 0 || text.compare(i, 3, "—") == 0) {
      out += '-';
      i += 2;
    } else if (!std::isspace(static_cast<unsigned char>(text[i]))) {
      out += char(std::toupper(static_cast<unsigned char>(text[i])));
    }
  }
  return out;
}

// What tesseract reads in a PNG, as it prints it.
std::string ReadByOcr(const std::string& png) {
  const TProcessResult run = RunProgram("/bin/sh", {"-c", "exec tesseract \"$@\"", "tesseract", png, "stdout", "--psm", "11"}, {}, 120);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

// A picture of the data set through the demo's own readers, as a PNG for tesseract.
std::string DecodedPng(const std::string& picture, const std::string& png) {
  const TProcessResult run = RunProgram(ProgramPath("kivera-tool"), {"picture", picture, "--png", png});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return png;
}

// The lines that OCR did not find in the text it read.
std::vector<std::string> Unread(const std::string& ocrText, const std::vector<std::string>& lines) {
  const std::string read = Squeeze(ocrText);
  std::vector<std::string> missing;
  for (const std::string& line : lines)
    if (read.find(Squeeze(line)) == std::string::npos) missing.push_back(line);
  return missing;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "'" + line + "' ";
  return text;
}

std::vector<float> Table(const float (&table)[SyncTableLength]) {
  std::vector<float> times;
  for (int i = 0; i < SyncTableLength && table[i] != 0.0f; ++i) times.push_back(table[i]);
  return times;
}

// The time in the middle of a part, from the data's sync track.
float MiddleOfPart(const std::string& dataDir, int part) {
  TSync sync;
  sync.LoadFromFile(dataDir + "/music.snc");
  const float start = part == 0 ? 0.1f : sync.Parts[part - 1];
  return (start + sync.Parts[part]) / 2;
}

std::string Seconds(float t) {
  std::ostringstream text;
  text << t;
  return text.str();
}

// The demo's frame at time t with dataDir, as a PNG.
std::string Screenshot(const std::string& dataDir, float t, const std::string& png) {
  const TProcessResult run = RunProgram(ProgramPath("kivera6-invitro"),
                                        {"--no-dialogs", "--seed", "1", "--data", dataDir, "--screenshot", Seconds(t), png},
                                        {}, 500);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "") << "no message while the demo runs";
  return png;
}

// The card's three facts: name, dates, place.
struct TCard {
  std::vector<std::string> Facts;
  std::vector<std::string> Credits;
};
const TCard Kivera6Card = {{"KIVERA 6", "20–22 AUGUST 2027", "HARBOUR HALL, KIVERA"},
                           {"Kivera engine crew", "Kivera sound lab", "Kivera pixel dept"}};
const TCard LighthouseCard = {{"NORTHERN LIGHTHOUSE ASSEMBLY 2028", "30 JULY – 2 AUGUST 2028", "OLD PILOT STATION, VESTERHAVN"},
                              {"Signal Flag crew", "Foghorn orchestra", "Tidewater studio"}};

// The invitation picture, the credits and the greetings of a data directory, read by OCR.
void ExpectPicturesRead(const std::string& dataDir, const std::string& config, const TCard& card, const TTempDir& work) {
  EXPECT_EQ(Unread(ReadByOcr(DecodedPng(dataDir + "/overlays/stand.jpg", work / "stand.png")), card.Facts),
            std::vector<std::string>{})
      << "the invitation card";
  EXPECT_EQ(Unread(ReadByOcr(DecodedPng(dataDir + "/overlays/creds.tga", work / "creds.png")), card.Credits),
            std::vector<std::string>{})
      << "the credits";
  const TInvitation invitation = ReadConfigFile(config);
  EXPECT_EQ(Unread(ReadByOcr(DecodedPng(dataDir + "/greets.jpg", work / "greets.png")), invitation.Greetings),
            std::vector<std::string>{})
      << "the greetings (" << invitation.Greetings.size() << ")";
}
}  // namespace

// ---- The reader ------------------------------------------------------------------------

TEST(DataGenConfig, Kivera6FileSaysWhatTheBuiltInInvitationSays) {
  const TInvitation file = ReadConfigFile(Kivera6Config());
  const TInvitation built;
  EXPECT_EQ(file.Name, built.Name);
  EXPECT_EQ(file.Edition, built.Edition);
  EXPECT_EQ(file.Description, built.Description);
  EXPECT_EQ(DatesText(file), DatesText(built));
  EXPECT_EQ(file.Place, built.Place);
  EXPECT_EQ(file.PlaceNote, built.PlaceNote);
  EXPECT_EQ(file.Tagline, built.Tagline);
  EXPECT_EQ(file.Competitions, built.Competitions);
  EXPECT_EQ(file.CompetitionsNote, built.CompetitionsNote);
  EXPECT_EQ(file.Greetings, built.Greetings);
  EXPECT_EQ(file.CreditCode + file.CreditMusic + file.CreditGraphics, built.CreditCode + built.CreditMusic + built.CreditGraphics);
  EXPECT_EQ(file.Closing, built.Closing);
  for (auto colour : {&TInvitation::Background, &TInvitation::Haze, &TInvitation::Main, &TInvitation::Accent, &TInvitation::Text})
    EXPECT_EQ(file.*colour, built.*colour);
  EXPECT_EQ(file.TitleFont + file.BodyFont + file.SmallFont, built.TitleFont + built.BodyFont + built.SmallFont);
  EXPECT_EQ(file.PictureSeed, built.PictureSeed);
  EXPECT_EQ(file.Tempo, built.Tempo);
  EXPECT_EQ(file.KeyShift, built.KeyShift);
  EXPECT_EQ(file.MusicSeed, built.MusicSeed);
  EXPECT_EQ(file.ExtraBlocks, built.ExtraBlocks);
}

TEST(DataGenConfig, DatesAsThePicturesShowThem) {
  const struct {
    TDate First, Last;
    const char* Long;
    const char* Numeric;
  } cases[] = {
      {{2027, 8, 20}, {2027, 8, 22}, "20–22 AUGUST 2027", "20–22.08.2027"},
      {{2027, 8, 5}, {2027, 8, 5}, "5 AUGUST 2027", "05.08.2027"},
      {{2028, 7, 30}, {2028, 8, 2}, "30 JULY – 2 AUGUST 2028", "30.07.–02.08.2028"},
      {{2027, 12, 31}, {2028, 1, 2}, "31 DECEMBER 2027 – 2 JANUARY 2028", "31.12.2027–02.01.2028"},
  };
  for (const auto& c : cases) {
    TInvitation invitation;
    invitation.First = c.First;
    invitation.Last = c.Last;
    EXPECT_EQ(DatesText(invitation), c.Long);
    EXPECT_EQ(DatesNumeric(invitation), c.Numeric);
  }
}

TEST(DataGenConfig, ValuesNotesAndDerivedWords) {
  const std::string head = "[party]\nname = Café Night  # a note\nedition =\ndescription = d\ndates = 2028-02-29\n"
                           "place = p\nplace_note = n\ntagline = t\ncompetitions = a, b\ncompetitions_note = c\n"
                           "closing = x\n[credits]\ncode = c\nmusic = m\ngraphics = g\n[greetings]\ngroup = C# Crew # a note\n";
  const TInvitation invitation = ParseConfig(head + "[look]\nmain = #ff8000 # orange\n[music]\nkey = F# minor\ntempo = 150\nlength = 93\n", "x.ini");
  EXPECT_EQ(invitation.Name, "Café Night");
  EXPECT_EQ(TitleText(invitation), "CAFÉ NIGHT") << "no edition: the name alone, Latin-1 letters in capitals too";
  EXPECT_EQ(WindowTitleText(invitation), "Café Night Invitro");
  EXPECT_EQ(WindowTitleText(TInvitation{}), "Kivera6 Invitro") << "the default data keeps the demo's title";
  std::string titled = head;
  titled.replace(titled.find("closing"), 0, "title = Café Night, Oslo\n");
  EXPECT_EQ(WindowTitleText(ParseConfig(titled, "x.ini")), "Café Night, Oslo");
  EXPECT_EQ(DatesText(invitation), "29 FEBRUARY 2028") << "a leap day";
  EXPECT_EQ(invitation.Greetings, std::vector<std::string>{"C# Crew"}) << "a # inside a word is text";
  EXPECT_EQ(CompetitionsText(invitation), "a · b");
  EXPECT_EQ(invitation.Main, (TColour{1.0f, 128 / 255.0f, 0.0f}));
  EXPECT_EQ(invitation.KeyShift, -3);
  // 150 bpm: 50 bars last 80 s and a block 6.4 s, so 93 s is two blocks (92.8 s), said so.
  EXPECT_EQ(invitation.ExtraBlocks, 2);
  EXPECT_EQ(LengthNote(invitation),
            "[music] length 93.00 s is not a whole number of blocks at 150 beats per minute; the music is 92.80 s");
  const TInvitation exact = ParseConfig(head + "[music]\ntempo = 150\nlength = 92.8\n", "x.ini");
  EXPECT_EQ(LengthNote(exact), "");
  EXPECT_EQ(LengthNote(TInvitation{}), "") << "no length given";
}

// A byte-order mark is no part of line 1: the same invitation, the same line numbers.
TEST(DataGenConfig, AByteOrderMarkChangesNothing) {
  const std::string text = ReadText(LighthouseConfig());
  const std::string mark = "\xEF\xBB\xBF";
  const TInvitation plain = ParseConfig(text, "x.ini"), marked = ParseConfig(mark + text, "x.ini");
  EXPECT_EQ(marked.Name, plain.Name);
  EXPECT_EQ(marked.Greetings, plain.Greetings);
  EXPECT_EQ(marked.KeyLines, plain.KeyLines);
  for (const std::string& bad : {std::string("name = x\n"), std::string("[party]\nname = \x01\n")}) {
    std::string plainError, markedError;
    try {
      ParseConfig(bad, "x.ini");
    } catch (const TConfigError& error) {
      plainError = error.what();
    }
    try {
      ParseConfig(mark + bad, "x.ini");
    } catch (const TConfigError& error) {
      markedError = error.what();
    }
    EXPECT_NE(plainError, "");
    EXPECT_EQ(markedError, plainError);
  }
}

// ---- The command line ------------------------------------------------------------------

TEST(DataGenCommandLine, HelpAndUnknownOptionsWriteNothing) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  const struct {
    std::vector<std::string> Args;
    int ExitCode;
    const char* Stdout;
    const char* Stderr;
  } cases[] = {
      {{"--help"}, 0, "usage: kivera-datagen", ""},
      {{"-h", "out"}, 0, "usage: kivera-datagen", ""},
      {{"--bogus", "out"}, 2, "", "unknown option '--bogus'"},
      {{"out", "--config"}, 2, "", "--config needs one FILE"},
      {{"out", "second"}, 2, "", "one OUTPUT_DIR only"},
      {{}, 2, "", "no OUTPUT_DIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.empty() ? "(none)" : c.Args[0]);
    TTempDir work;
    const TProcessResult run = RunDatagen(c.Args, work.Path());
    EXPECT_EQ(run.exitCode, c.ExitCode) << run.err;
    EXPECT_NE(run.out.find(c.Stdout), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.Stderr), std::string::npos) << run.err;
    if (c.ExitCode != 0) {
      EXPECT_NE(run.err.find("usage: kivera-datagen"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Entries(work.Path()), std::vector<std::string>{}) << "nothing made";
  }
}

// Each mistake is named with file, line and key, and the output directory stays as it was.
TEST(DataGenCommandLine, BadConfigsAreNamedAndLeaveTheDirectoryAsItWas) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  const std::string good = ReadText(LighthouseConfig());
  std::string tooMany;
  for (int i = 0; i < 11; ++i) tooMany += "group = Extra " + std::to_string(i) + "\n";
  const struct {
    const char* Line;         // a line of lighthouse.ini ...
    std::string Replacement;  // ... and what replaces it
    int LinesOn;              // the line named: this many lines after Replacement's first
    const char* Message;      // after "bad.ini:LINE: "
  } cases[] = {
      {"tagline = three nights of demos by the sea", "tag_line = three nights", 0, "[party] tag_line: unknown key"},
      {"main = #5cf2a0", "main = #5cf2g0", 0, "[look] main: '#5cf2g0' is not a colour"},
      {"accent = #ff5c8a", "accent = 1.2 0 0", 0, "[look] accent: '1.2 0 0' is not a colour"},
      {"dates = 2028-07-30 .. 2028-08-02", "dates = 2027-02-27 .. 2027-02-29", 0, "[party] dates: 2027-02-29 is impossible"},
      {"dates = 2028-07-30 .. 2028-08-02", "dates = 2028-08-02 .. 2028-07-30", 0, "[party] dates: the last day 2028-07-30 comes before"},
      {"tempo = 150", "tempo = 200", 0, "[music] tempo: 200 is out of range (125 to 155 beats per minute)"},
      {"tempo = 150", "tempo = fast", 0, "[music] tempo: 'fast' is not a number"},
      {"key = D minor", "key = D major", 0, "[music] key: only minor keys"},
      {"length = 90", "length = 30", 0, "[music] length: 30 s cannot be reached at 150 beats per minute"},
      {"title_font = Liberation Sans:Bold", "title_font = /no/such/font.ttf", 0, "[look] title_font: missing font file /no/such/font.ttf"},
      {"group = Drift Array", "group = Drift Array\n" + tooMany, 11, "[greetings] group: more than 40 groups"},
      {"seed = 42", "seed = 42\nseed = 43", 1, "[music] seed: given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Replacement);
    const size_t at = good.find(c.Line);
    ASSERT_NE(at, std::string::npos) << c.Line;
    const std::string text = good.substr(0, at) + c.Replacement + good.substr(at + std::strlen(c.Line));
    const int line = int(std::count(text.begin(), text.begin() + long(at), '\n')) + 1 + c.LinesOn;
    TTempDir work;
    WriteText(work / "bad.ini", text);
    std::filesystem::create_directories(work / "out");
    WriteText(work / "out/mine.txt", "kept");
    const TProcessResult run = RunDatagen({"--config", "bad.ini", "out"}, work.Path());
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("bad.ini:" + std::to_string(line) + ": " + c.Message), std::string::npos) << run.err;
    EXPECT_EQ(Entries(work.Path()), (std::vector<std::string>{"bad.ini", "out", "out/mine.txt"}));
  }
  TTempDir work;
  const TProcessResult unreadable = RunDatagen({"--config", "missing.ini", "out"}, work.Path());
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.err.find("missing.ini:0: cannot be read: No such file"), std::string::npos) << unreadable.err;
  EXPECT_EQ(Entries(work.Path()), std::vector<std::string>{});
}

#ifndef _WIN32  // drives the Linux-only generator with FIFOs, mounts and signals
// Files the generator reads that are not regular files, or too large, are refused at once,
// without reading them, naming the line and key that gave them; a byte-order mark moves no
// line number. Nothing is written.
TEST(DataGenCommandLine, UnreadableFilesAreRefusedAtOnceWithTheirLineAndKey) {
  const std::string good = ReadText(LighthouseConfig());
  const std::string fontLine = "title_font = Liberation Sans:Bold";
  const size_t at = good.find(fontLine);
  ASSERT_NE(at, std::string::npos);
  const std::string line = std::to_string(std::count(good.begin(), good.begin() + long(at), '\n') + 1);
  auto withTitleFont = [&](const std::string& font) {
    return good.substr(0, at) + "title_font = " + font + good.substr(at + fontLine.size());
  };
  const struct {
    const char* what;
    std::string config;      // the --config argument
    std::string text;        // written to bad.ini when config is bad.ini
    std::string message;     // after "kivera-datagen: "
  } cases[] = {
      {"a device", "/dev/zero", "", "/dev/zero:0: cannot be read: not a regular file"},
      {"a FIFO", "fifo.ini", "", "fifo.ini:0: cannot be read: not a regular file"},
      {"a directory", "folder", "", "folder:0: cannot be read: Is a directory"},
      {"2 GB, sparse", "sparse.ini", "", "sparse.ini:0: larger than 1048576 bytes"},
      {"a text file as a font", "bad.ini", withTitleFont("/etc/passwd"),
       "bad.ini:" + line + ": [look] title_font: /etc/passwd: not a font file FreeType can read"},
      {"random bytes as a font", "bad.ini", withTitleFont("./random.ttf"),
       "bad.ini:" + line + ": [look] title_font: ./random.ttf: not a font file FreeType can read"},
      {"a FIFO as a font", "bad.ini", withTitleFont("./fifo.ttf"),
       "bad.ini:" + line + ": [look] title_font: font file ./fifo.ttf is not a regular file"},
      {"a directory as a font", "bad.ini", withTitleFont("./folder"),
       "bad.ini:" + line + ": [look] title_font: font file ./folder is not a regular file"},
      {"a 100 MB font", "bad.ini", withTitleFont("./huge.ttf"),
       "bad.ini:" + line + ": [look] title_font: ./huge.ttf: larger than 64 MiB"},
      {"a byte-order mark", "bad.ini", "\xEF\xBB\xBF" + withTitleFont("/etc/passwd"),
       "bad.ini:" + line + ": [look] title_font: /etc/passwd: not a font file FreeType can read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TTempDir work;
    ASSERT_EQ(mkfifo((work / "fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((work / "fifo.ttf").c_str(), 0644), 0);
    std::filesystem::create_directory(work / "folder");
    WriteText(work / "sparse.ini", "[party]\n");
    std::filesystem::resize_file(work / "sparse.ini", uintmax_t(2) << 30);
    std::vector<uint8_t> noise(4096);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    WriteBytes(work / "random.ttf", noise);
    WriteBytes(work / "huge.ttf", ReadBytes(work / "random.ttf"));
    std::filesystem::resize_file(work / "huge.ttf", uintmax_t(100) << 20);
    if (!c.text.empty()) WriteText(work / "bad.ini", c.text);
    const TProcessResult run = RunProgram(ProgramPath("kivera-datagen"), {"--config", c.config, "out"}, {}, 60, work.Path());
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("kivera-datagen: " + c.message), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(work / "out"));
  }
}
#endif

#ifndef _WIN32  // drives the Linux-only generator with FIFOs, mounts and signals
// A target that is a mount point cannot be replaced whole: said before anything is made.
TEST(DataGenCommandLine, AMountPointIsRefusedBeforeAnythingIsMade) {
  TTempDir work;
  std::filesystem::create_directory(work / "out");
  WriteText(work / "out/mine.txt", "kept");
  // A private mount namespace, so the bind mount ends with the command.
  const std::string script = "mount --bind out out || exit 77; exec \"$0\" out";
  const TProcessResult run =
      RunProgram("/usr/bin/unshare", {"-m", "/bin/sh", "-c", script, ProgramPath("kivera-datagen")}, {}, 120, work.Path());
  if (run.exitCode == 77 || (run.exitCode == 1 && run.err.find("unshare:") != std::string::npos))
    GTEST_SKIP() << "cannot mount here: " << run.err;
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("kivera-datagen: out is a mount point: the data directory is replaced whole"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "") << "nothing generated";
  EXPECT_EQ(Entries(work.Path()), (std::vector<std::string>{"out", "out/mine.txt"}));
}
#endif

#ifndef _WIN32  // drives the Linux-only generator with FIFOs, mounts and signals
// Ctrl+C, SIGTERM or a closed terminal while the data is made: the scratch directory goes,
// the target stays as it was, and the process ends by the signal.
TEST(DataGenCommandLine, ASignalWhileGeneratingLeavesNoScratchDirectory) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    TTempDir work;
    std::filesystem::create_directory(work / "out");
    WriteText(work / "out/mine.txt", "kept");
    const std::string program = ProgramPath("kivera-datagen");
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(work.Path().c_str()) != 0 || !std::freopen("/dev/null", "w", stdout)) _exit(127);
      execl(program.c_str(), program.c_str(), "out", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Waits for the first file of the new set, so the signal lands while it is made.
    auto scratchFiles = [&] {
      // Files come and go under it meanwhile: errors only end the look.
      size_t files = 0;
      std::error_code error;
      for (auto entry = std::filesystem::recursive_directory_iterator(work.Path(), error);
           !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error))
        if (entry->path().string().find("/.out.new-") != std::string::npos && entry->is_regular_file(error)) ++files;
      return files;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (scratchFiles() == 0 && std::chrono::steady_clock::now() < giveUp && waitpid(pid, nullptr, WNOHANG) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_EQ(Entries(work.Path()), (std::vector<std::string>{"out", "out/mine.txt"}));
  }
}
#endif

TEST(DataGenCommandLine, MissingWordsAreNamedWithTheirSection) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  TTempDir work;
  WriteText(work / "short.ini", "# only a name\n[party]\nname = Solo\n");
  const TProcessResult run = RunDatagen({"--config", "short.ini", "out"}, work.Path());
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("short.ini:2: [party] edition: missing"), std::string::npos) << run.err;
}

// ---- Kivera 6 --------------------------------------------------------------------------

// The build makes data/ from kivera6.ini; the generator without a config must make the
// same bytes, and both the bytes the generator made before configs existed (the SHA-256
// list), except the glowball model and band picture, which were redrawn since.
TEST(DataGenKivera6, ConfigReproducesTheDataByteForByte) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  const std::string data = SourceDir() + "/data";
  if (!FileExists(data + "/music.snc")) GTEST_SKIP() << "data/ not generated (KIVERA_GENERATE_DATA off?)";
  const TProcessResult sums = RunProgram("/bin/sh", {"-c", "sha256sum --check --quiet \"$0\"", TestDataDir() + "/datagen/kivera6.sha256"}, {}, 60, data);
  EXPECT_EQ(sums.exitCode, 0) << sums.out << sums.err;
  TTempDir work;
  const TProcessResult run = RunDatagen({work / "builtin"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("note:"), std::string::npos) << "no line of Kivera 6 needs shrinking:\n" << run.out;
  const std::vector<std::string> names = Entries(work / "builtin");
  EXPECT_EQ(names.size(), 27u) << "24 files, the window's title, overlays/ and the record of what was written";
  for (const std::string& name : names) {
    if (std::filesystem::is_directory(work / ("builtin/" + name)) || name == ".generated") continue;
    EXPECT_TRUE(ReadBytes(work / ("builtin/" + name)) == ReadBytes(data + "/" + name)) << name;
  }
}

TEST(DataGenKivera6, InvitationReadsByOcrInThePicturesAndInThePartOneFrame) {
  SKIP_WITHOUT_TESSERACT();
  const std::string data = SourceDir() + "/data";
  if (!FileExists(data + "/music.snc")) GTEST_SKIP() << "data/ not generated (KIVERA_GENERATE_DATA off?)";
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display";
  TTempDir work;
  ExpectPicturesRead(data, Kivera6Config(), Kivera6Card, work);
  const std::string frame = Screenshot(data, MiddleOfPart(data, 1), work / "part1.png");
  EXPECT_EQ(Unread(ReadByOcr(frame), Kivera6Card.Facts), std::vector<std::string>{}) << "the frame of part 1";
}

// ---- Another party ---------------------------------------------------------------------

TEST(DataGenOtherParty, GeneratesReadsByOcrAndRunsThroughTheDemo) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  TTempDir work;
  const std::string data = work / "data";
  const TProcessResult run = RunDatagen({"--config", LighthouseConfig(), data});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("note: overlays/stand.jpg: 'NORTHERN LIGHTHOUSE ASSEMBLY 2028' drawn at"), std::string::npos)
      << "the long name is made smaller, and said so:\n" << run.out;

  // The sync track keeps what the scenes need.
  TSync sync;
  sync.LoadFromFile(data + "/music.snc");
  const std::vector<float> parts = Table(sync.Parts), accents = Table(sync.Tracks[1]);
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_GE(parts[0], 12.2f) << "the greetings strip needs 12.16 s to cross the screen";
  EXPECT_LT(parts[2], 31.0f) << "part 3 starts before 31 s";
  EXPECT_NEAR(parts[7], 92.9f, 0.01f) << "150 bpm, 50 bars and two blocks of 4";
  for (int track = 1; track <= 3; ++track) EXPECT_LT(Table(sync.Tracks[track]).size(), size_t(SyncTableLength));
  for (size_t i = 1; i < accents.size(); ++i) EXPECT_GE(accents[i] - accents[i - 1], 0.5f) << "accent " << i;

  // The music meets the mastering targets (as measured before encoding).
  double seconds = 0, lufs = 0, peak = 0;
  const size_t at = run.out.find("music: ");
  ASSERT_NE(at, std::string::npos) << run.out;
  ASSERT_EQ(std::sscanf(run.out.c_str() + at, "music: %lf s, %lf LUFS integrated, sample peak %lf dBFS", &seconds, &lufs, &peak), 3);
  EXPECT_NEAR(lufs, -13.8, 0.3);
  EXPECT_LE(peak, -1.99);
  EXPECT_NEAR(seconds, double(parts[7]) - 0.1, 0.005) << "the demo's length, the silence after it apart";

  if (!HaveTesseract()) GTEST_SKIP() << "no tesseract for the OCR half";
  ExpectPicturesRead(data, LighthouseConfig(), LighthouseCard, work);
  if (!HaveDisplay()) GTEST_SKIP() << "needs an X display for the demo half";
  const std::string frame = Screenshot(data, MiddleOfPart(data, 1), work / "part1.png");
  EXPECT_EQ(Unread(ReadByOcr(frame), LighthouseCard.Facts), std::vector<std::string>{}) << "the frame of part 1";

  // The whole demo on the clock: every part plays (each lasts seconds), no message.
  const TProcessResult demo = RunProgram(ProgramPath("kivera6-invitro"),
                                         {"--no-dialogs", "--window", "--data", data, "--print-frames"}, {}, 300);
  EXPECT_EQ(demo.exitCode, 0) << demo.err;
  EXPECT_EQ(demo.err, "");
  EXPECT_GE(demo.seconds, double(parts[7]) - 0.2) << "ends by itself after part 7";
  EXPECT_NE(demo.out.find("frames: "), std::string::npos);
}

// A name with a character none of the fonts has (here an emoji) is drawn with the font's
// empty box, and said so, as a line made smaller is; the config starts with a byte-order mark.
TEST(DataGenOtherParty, ACharacterTheFontLacksIsNoted) {
  if (!HaveDataGenerator()) GTEST_SKIP() << "the data generator is built for Linux only";
  TTempDir work;
  std::string text = ReadText(LighthouseConfig());
  const std::string group = "group = Amber Vector";
  const size_t at = text.find(group);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, group.size(), "group = Amber \xF0\x9F\xA6\x8A Vector");  // U+1F98A, a fox
  WriteText(work / "fox.ini", "\xEF\xBB\xBF" + text);
  const TProcessResult run = RunDatagen({"--config", work / "fox.ini", work / "data"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const size_t note = run.out.find("note: greets.jpg: 'Amber \xF0\x9F\xA6\x8A Vector' has characters ");
  ASSERT_NE(note, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("lacks (U+1F98A), drawn as empty boxes", note), std::string::npos) << run.out;
}

// The same check catches a card nobody can read: text in the colour of its ground.
TEST(DataGenOtherParty, OcrCatchesTextInTheColourOfItsGround) {
  SKIP_WITHOUT_TESSERACT();
  // The control: the same check on a card that can be read, so that a failing OCR run
  // cannot pass for an unreadable card.
  TTempDir work;
  const std::string kivera6 = SourceDir() + "/data/overlays/stand.jpg";
  if (!FileExists(kivera6)) GTEST_SKIP() << "data/ not generated (KIVERA_GENERATE_DATA off?)";
  ASSERT_EQ(Unread(ReadByOcr(DecodedPng(kivera6, work / "readable.png")), Kivera6Card.Facts), std::vector<std::string>{});

  std::string text = ReadText(LighthouseConfig());
  for (const char* key : {"main = #5cf2a0", "accent = #ff5c8a", "text = #fff6d8"}) {
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    text.replace(at, std::strlen(key), std::string(key).substr(0, std::string(key).find('=')) + "= #050a08");
  }
  WriteText(work / "unreadable.ini", text);
  const TProcessResult run = RunDatagen({"--config", work / "unreadable.ini", work / "data"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> unread =
      Unread(ReadByOcr(DecodedPng(work / "data/overlays/stand.jpg", work / "stand.png")), LighthouseCard.Facts);
  EXPECT_EQ(unread, LighthouseCard.Facts) << "OCR must not find " << Joined(LighthouseCard.Facts) << "on this card";
}
