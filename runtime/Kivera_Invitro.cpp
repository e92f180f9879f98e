#include "runtime/Kivera_Invitro.h"

#include "platform/GLDraw.h"

#include <cerrno>
#include <cfenv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/DemoTitle.h"
#include "engine/LMO2_2D.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/LMIKeyboard.h"
#include "platform/Log.h"
#include "platform/Messages.h"
#include "platform/Process.h"
#include "runtime/CapturePlan.h"
#include "runtime/CommandLine.h"
#include "runtime/DemoScenes.h"
#include "runtime/FrameCapture.h"
#include "runtime/LiveTools.h"
#include "runtime/LumoBASS.h"
#include "runtime/PartyScreen.h"
#include "runtime/VideoCapture.h"
#include "time/Sync.h"

namespace {
// What the frame steps keep between frames.
struct TFrameSteps {
  bool quitRequested = false;  // the window asked to close
  bool offline = false;        // --screenshot or --capture: keys and close requests do not count
  std::string title;           // the window's; GLWindow points into it
};
TFrameSteps steps;

// The data directory: --data DIR, else "data" here, else "data" beside the program, else
// where an installation keeps it. When none exists start-up goes on where it is (every file
// is then looked up there), after one line naming the places tried.
// A directory given with --data that cannot be entered is named, with the reason.
void ChangeToDataDirectory(const std::string& requested) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<fs::path> candidates;
  if (requested.empty()) {
    candidates.push_back("data");
    const std::string program = ProgramPath();
    if (!program.empty()) {
      const fs::path folder = Utf8Path(program).parent_path();
      candidates.push_back(folder / "data");
      candidates.push_back((folder / "../share/kivera6-invitro/data").lexically_normal());
    }
  }
  if (!requested.empty()) {
    if (!ChangeDirectory(requested))
      std::fprintf(stderr, "kivera6-invitro: --data %s: %s\n", requested.c_str(), std::strerror(errno));
    return;
  }
  for (const fs::path& dir : candidates)
    if (fs::is_directory(dir, error) && ChangeDirectory(PathText(dir))) return;
  std::string tried;
  for (const fs::path& dir : candidates) tried += (tried.empty() ? "" : ", ") + PathText(dir);
  std::fprintf(stderr, "kivera6-invitro: no data directory found (looked in %s); give --data DIR\n",
               tried.c_str());
}

// One line naming the data directory and what it lacks, before the messages of each file
// that cannot be loaded: a wrong --data or a half-copied directory is seen at once.
void NameMissingDataFiles() {
  namespace fs = std::filesystem;
  std::error_code error;
  std::vector<std::string> missing;
  for (const char* name : DemoDataFiles)
    if (!fs::exists(Utf8Path(name), error)) missing.push_back(name);
  if (missing.empty()) return;
  const std::string where = PathText(fs::current_path(error));
  if (missing.size() == size_t(DemoDataFileCount)) {
    std::fprintf(stderr, "kivera6-invitro: %s holds none of the demo's %d data files; give --data DIR\n",
                 where.c_str(), DemoDataFileCount);
    return;
  }
  std::string list;
  for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
  std::fprintf(stderr, "kivera6-invitro: the data directory %s lacks %zu of its %d files: %s\n",
               where.c_str(), missing.size(), DemoDataFileCount, list.c_str());
}

// The window's title: the data set's own, or the demo's where the set has none (made by hand,
// or before sets carried one). A broken file is named and set aside: the show goes on.
std::string DataSetTitle() {
  std::string title = DefaultDemoTitle, problem;
  if (!FileExists(DemoTitleFile)) return title;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(DemoTitleFile, bytes, MaxDemoTitleFileBytes)) problem = FileErrorText(errno);
  else ParseDemoTitle(bytes, title, problem);
  if (!problem.empty())
    std::fprintf(stderr, "kivera6-invitro: %s: %s; the window keeps the title \"%s\"\n", DemoTitleFile,
                 problem.c_str(), title.c_str());
  return title;
}

// What one run of DemoMain keeps from its first frame to its exit code.
struct TRun {
  bool offline = false;
  bool capturing = false;
  TSoundStream* captureMusic = nullptr;
  TVideoCapture capture;
  TSyncWatch syncWatch;
  TDevKeys devKeys;
  TTestKeyPlayer testKeys;
  size_t screenshotsWritten = 0;
  bool screenshotFailed = false;
  bool captureFailed = false;
  int32_t loops = 1;
  bool loopFailed = false;  // a new loop's context could not have the picture
};

// Before start-up: an offline run's window and outputs. 0, or the exit code.
int PrepareOutputs(const TDemoOptions& options, const TRun& run) {
  TWindowOptions window = options.window;
  if (run.offline) {
    window.Hidden = true;
    window.Vsync = false;  // nobody watches; only the fixed clock sets the pace
  }
  SetWindowOptions(window);
  if (const int exitCode = run.capturing ? CheckCaptureOutput(options.captureOutput, options.framesGiven)
                                         : CheckScreenshotOutputs(options);
      exitCode != 0)
    return exitCode;
  // Before the window: SDL then leaves Ctrl+C to us, also while the scenes load.
  if (run.offline) InstallStopHandler();
  return 0;
}

TDemoSetup SetupFor(const TDemoOptions& options, const TRun& run, TFixedStepClock& fixedClock) {
  TDemoSetup setup;
  setup.showFps = options.showFps;
  setup.dataDir = options.dataDir;
  setup.dialogs = MessageBoxesWanted(options.noDialogs, run.offline, options.loop);
  setup.music = !run.offline;
  setup.musicFrom = options.startGiven ? double(options.startTime) - TimeOffset : 0;
  setup.holdEscape = options.holdEscape;
  setup.offline = run.offline;
  setup.clock = run.offline ? &fixedClock : nullptr;
  setup.renewable = options.loop || options.dev || options.startGiven || options.testJumps;
  setup.checkDisplay = options.displayGiven;
  setup.startAt = options.startAtGiven ? &options.startAt : nullptr;
  return setup;
}

// After start-up: the offline outputs set up, the first frame's moment reached. 0, or the
// exit code.
int BeginRun(const TDemoOptions& options, TRun& run) {
  if (options.screenshot)
    if (const int exitCode = CheckScreenshotTimes(options); exitCode != 0) return exitCode;
  if (options.startGiven)
    if (const int exitCode = CheckFrameExists(options.startTime); exitCode != 0) return exitCode;
  if (run.offline && StopRequested()) {  // stopped while loading: nothing written
    std::fprintf(stderr, "kivera6-invitro: interrupted while loading; nothing written\n");
    return 130;
  }
  if (run.capturing && !BeginCapture(options, run.captureMusic, run.capture)) {
    CloseSoundStream(run.captureMusic);
    return run.capture.Refused() ? 2 : 1;
  }
  if (run.capturing) SeekDemoFrame(run.capture.FramesDone());
  if (options.startGiven) StartLiveAt(options.startTime);
  ShowInOverlay(options.showFps, options.dev);
  PrintJumps(options.printFrames);
  if (options.dev) WatchSyncFile(run.syncWatch);  // notes the file as start-up read it
  run.testKeys = TTestKeyPlayer{};  // its clock starts with the first frame
  return 0;
}

// Test aid: the frame at the screenshot's jumpFrom drawn, then a live jump to its time.
void JumpToScreenshot(const TScreenshot& shot) {
  JumpDemoTo(shot.jumpFrom, false);
  AdvanceDemoClock();
  UpdateDemoFrame();
  DrawDemoFrame();
  PresentDemoFrame();
  JumpDemoTo(shot.time, false);
}

// Writes the screenshots due at this frame; true when all are written.
bool SaveDueScreenshots(const TDemoOptions& options, TRun& run) {
  while (run.screenshotsWritten < options.screenshots.size() &&
         DemoTime >= options.screenshots[run.screenshotsWritten].time) {
    const TScreenshot& shot = options.screenshots[run.screenshotsWritten++];
    run.screenshotFailed |= !SaveFramePng(shot.path);
    if (shot.jumpFrom >= 0) break;  // the next is reached by its own jump
  }
  return run.screenshotsWritten == options.screenshots.size();
}

// The frame loop, until the demo, the capture or the screenshots are done or it is stopped.
void RunFrames(const TDemoOptions& options, TRun& run) {
  for (;;) {
    if (run.capturing && run.capture.FramesDone() >= run.capture.TotalFrames()) break;
    if (options.loop && SyncTrack.CurrentPart() >= EndPart) {
      const int32_t framesOfLoop = DemoFrameCount();
      if (!RestartDemo()) {
        run.loopFailed = run.captureFailed = true;
        break;
      }
      ++run.loops;
      if (options.printFrames)
        std::printf("loop %d starts after %d frames, resident %ld kB\n", run.loops, framesOfLoop,
                    ResidentKb());
      if (LogActive())
        std::fprintf(stderr, "kivera6-invitro: loop %d starts after %d frames, resident memory %ld kB\n",
                     run.loops, framesOfLoop, ResidentKb());
    }
    if (DemoEnded()) break;
    if (run.offline && StopRequested()) break;
    if (options.screenshot) {
      const TScreenshot& shot = options.screenshots[run.screenshotsWritten];
      if (shot.jumpFrom >= 0) JumpToScreenshot(shot);
      if (!options.noSeek && !SeekDemoFrame(DemoFrameAt(shot.time))) break;
    }
    if (!DemoPaused()) {
      AdvanceDemoClock();
      UpdateDemoFrame();
    }
    DrawDemoFrame();
    if (options.screenshot && SaveDueScreenshots(options, run)) break;
    if (run.capturing && !run.capture.AddFrame()) {
      run.captureFailed = true;
      break;
    }
    if (!options.testKeys.empty()) PressTestKeys(options.testKeys, run.testKeys);
    PresentDemoFrame();
    if (options.dev) {
      HandleDevKeys(run.devKeys);
      WatchSyncFile(run.syncWatch);
    }
  }
}

// After the last frame: the outputs closed, the window gone; the exit code.
int FinishRun(const TDemoOptions& options, TRun& run) {
  bool captureComplete = true;
  const bool captureCut = run.capturing && run.capture.FramesDone() < run.capture.TotalFrames();
  if (run.capturing) captureComplete = run.capture.Finish(captureCut) && !run.captureFailed;
  CloseSoundStream(run.captureMusic);
  FinishDemo();
  if (options.printFrames) std::printf("frames: %d\n", DemoFrameCount());
  if (run.loopFailed) return 1;
  if (run.capturing) {
    if (!captureComplete) return 1;
    return captureCut ? 130 : 0;  // 130: stopped early (Ctrl+C); what was written is valid
  }
  const size_t written = run.screenshotsWritten, wanted = options.screenshots.size();
  if (options.screenshot && written < wanted && StopRequested()) {
    std::fprintf(stderr, "kivera6-invitro: interrupted; %zu of %zu screenshots written\n",
                 written, wanted);
    return 130;
  }
  if (options.screenshot && written < wanted) {
    std::fprintf(stderr, "kivera6-invitro: no frame at %g s written (the demo ends earlier?)\n",
                 double(options.screenshots[written].time));
    return 1;
  }
  return run.screenshotFailed ? 1 : 0;
}
}  // namespace

int StartDemo(const TDemoSetup& setup, void (*stepDone)(const char* step)) {
  auto done = [&](const char* step) {
    if (stepDone) stepDone(step);
  };
  ShowInOverlay(setup.showFps, false);
  ChangeToDataDirectory(setup.dataDir);
  NameMissingDataFiles();
  steps.title = DataSetTitle();
  done("data directory");

  // Going on without a context would only draw into nothing.
  LoadGL();
  steps.offline = setup.offline;
  if (!VideoAvailable()) {
    std::fprintf(stderr,
                 "kivera6-invitro: no video driver could start (the reason is above); leave "
                 "SDL_VIDEODRIVER unset to let SDL choose, or use xvfb-run, --screenshot or "
                 "--capture\n");
    return 1;
  }
  if (!setup.offline && NoDisplayFallback()) {
    std::fprintf(stderr,
                 "kivera6-invitro: no display to show the demo on (DISPLAY and WAYLAND_DISPLAY "
                 "unset or unreachable); run it under xvfb-run, or make pictures and videos "
                 "with --screenshot or --capture\n");
    UnloadGL();
    return 1;
  }
  if (setup.checkDisplay) {
    if (const int exitCode = CheckDisplayChoice(); exitCode != 0) {
      UnloadGL();
      return exitCode;
    }
  }
  SetMessageDialogs(setup.dialogs && DialogsPossible());
  if (!SetupGLWindow(800, 600, 32, true, steps.title.c_str()).RC) return 1;
  if (CurrentWindowOptions().NativeOutput)  // the screen's size is a guess where there is none
    std::fprintf(stderr, "kivera6-invitro: --resolution native is %dx%d here (display %d, SDL's %s driver)\n",
                 int(OutputWidth()), int(OutputHeight()), int(CurrentWindowOptions().Display),
                 VideoDriverName().c_str());
  done("window and GL context");

  InitKeyboard(GLWindow, false);
  if (setup.holdEscape) PushKeyEvent(EscapeScanCode, true);
  glClearColor(0, 0, 0, 1);
  SetFont(BuildFont("Times new roman", 12, false));
  done("keyboard, clear colour, font");

  for (const TSceneLoadStep& step : SceneLoadSteps) {
    try {
      step.load();
    } catch (const std::exception& error) {
      ShowMessage("Error", error.what());  // a model that cannot be read
      return 1;
    }
    done(step.name);
  }

  // Escape while waiting calls the show off: start-up ends as usual, silent, and the frame
  // loop ends before its first frame.
  const bool calledOff = setup.startAt && !WaitForClockTime(*setup.startAt, GLWindow);
  if (calledOff) steps.quitRequested = true;
  done("start time");

  int32_t music = -1;  // sample slot of "music.mp3"
  if (setup.music && !calledOff) {
    InitSound(GLWindow.Handle);
    music = LoadSample("music.mp3");
    if (setup.musicFrom > 0)
      PlaySampleFrom(music, 100, 0, setup.musicFrom);
    else
      PlaySample(music, 100, 0);
    done("sound output, decode and start music.mp3");
  }

  // Without the sync track there is nothing to follow, and a track that is not whole could
  // never end the demo.
  try {
    const std::string problem = SyncTrack.LoadUsableFile("music.snc");
    if (!problem.empty()) {
      ShowMessage("Sync", "[music.snc] " + problem);
      return 1;
    }
  } catch (const std::runtime_error& error) {
    ShowMessage("Error", error.what());
    return 1;
  }
  SyncTrack.Restart();
  done("sync track");

  // Time 0 of the demo. The music starts a moment before (live), so music time is the
  // timer reading and DemoTime is music time + 0.1, the time the sync track is written in.
  // Offline, frame n is at timer n / rate exactly, whatever the drawing costs.
  StartDemoClock(setup.clock, setup.renewable, music);
  done("timer");
  return 0;
}


bool DemoEnded() {
  // Offline the window is hidden and nobody is at the keyboard: a key or close event can
  // only come from another program (a synthetic event sent to our window id), and must
  // not cut a screenshot or capture short. Ctrl+C and SIGTERM still stop it, reported.
  if (!steps.offline && (KeyDown(EscapeScanCode) || steps.quitRequested)) return true;
  return SyncTrack.CurrentPart() >= EndPart;
}

void UpdateDemoFrame() { UpdateDemoScene(); }

void DrawDemoFrame() {
  NoteFrameDrawn();
  DrawFrame(FrameOverlay());
}

void PresentDemoFrame() {
  steps.quitRequested = SwapAndPump(GLWindow);
  PollKeyboard();
  StepFixedClock();
}

void FinishDemo() {
  ReleaseKeyboard();
  UnloadGL();
}

int DemoMain(int argc, char** argv) {
  // Masked FP exceptions and round-to-nearest for the whole run: envelopes, normalisation
  // and the metaball field rely on inf/NaN results instead of traps.
  std::fesetenv(FE_DFL_ENV);
  TDemoOptions options;
  if (const int exitCode = ParseCommandLine(argc, argv, options); exitCode != 0) return exitCode;
  if (options.help) {
    PrintUsage(stdout);
    return 0;
  }
  if (options.listAudioDevices) return ListAudioDevices();
  if (!options.logFile.empty())
    if (const int exitCode = StartPartyLog(options.logFile); exitCode != 0) return exitCode;
  if (!options.audioDevice.empty())
    if (const int exitCode = ChooseAudioDevice(options.audioDevice); exitCode != 0) return exitCode;
  TRun run;
  run.capturing = !options.captureOutput.empty();
  run.offline = options.screenshot || run.capturing;
  if (const int exitCode = PrepareOutputs(options, run); exitCode != 0) return exitCode;
  // Offline, frame n is at timer n / fps exactly, whatever the drawing costs: frame n of
  // a capture goes with music sample n * rate / fps. Offline runs are silent.
  TFixedStepClock fixedClock(uint64_t(run.capturing ? options.captureFps : 60));
  if (const int exitCode = StartDemo(SetupFor(options, run, fixedClock)); exitCode != 0)
    return exitCode;
  if (const int exitCode = BeginRun(options, run); exitCode != 0) return exitCode;
  RunFrames(options, run);
  return FinishRun(options, run);
}
