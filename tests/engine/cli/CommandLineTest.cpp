// The engine program's command line, run as a child process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "Analysis.h"
#include "AnalysisReport.h"
#include "ChildProcess.h"
#include "EngineFixtures.h"

namespace veltrum::testing {
namespace {

using pelorin::testing::TemporaryFolder;

// Each `[^\n]` part stays within one line, so under regex_match the report is exactly one error
// line, one usage line and the closing hint, with blank lines between them. Any further output
// makes the match fail.
const std::regex kUsageError(
    "error: [^\n]+\n\nUsage: veltrum[^\n]*\n\nFor more information, try '--help'\\.\n");

// The same page that `--help` prints with status 0 on standard output counts as an error here, so
// scripts can tell a forgotten subcommand from a request for help.
TEST(CommandLine, WithoutArgumentsPrintsTheHelpOnStandardErrorAndExitsTwo) {
  const auto run = run_veltrum({});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("Local stem-separation engine\n\nUsage: veltrum [OPTIONS] <COMMAND>\n")) << run.err;
  // The lines are searched for one by one, so their order is not checked, but the spaces inside
  // them and the line break at their end are.
  for (const char* line : {"  separate  Separate an audio file into its stems\n",
                           "  analyze   Analyse an audio file (BPM, key, LUFS, peak)\n",
                           "  serve     Run the local HTTP API (sidecar) the desktop apps talk to\n",
                           "  help      Print this message or the help of the given subcommand(s)\n",
                           "  -h, --help     Print help\n", "  -V, --version  Print version\n"})
    EXPECT_NE(run.err.find(line), std::string::npos) << line;
}

TEST(CommandLine, PrintsHelpAndVersionOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;      // the page's first lines
    std::string contains;    // one line further down
  };
  // The top page is reached by `--help` and by `help`, and the page of `separate` by `-h` and by
  // `help separate`; both ways are held to the same first lines.
  const Case cases[] = {
      {{"-V"}, "veltrum 0.1.0\n", ""},
      {{"--version"}, "veltrum 0.1.0\n", ""},
      {{"--help"}, "Local stem-separation engine\n\nUsage: veltrum [OPTIONS] <COMMAND>\n", "  -V, --version"},
      {{"help"}, "Local stem-separation engine\n\nUsage: veltrum [OPTIONS] <COMMAND>\n", "  serve "},
      {{"separate", "-h"},
       "Separate an audio file into its stems\n\nUsage: veltrum separate [OPTIONS] <INPUT>\n",
       "  -o, --out <OUT>      Output directory for the stem WAVs\n"},
      {{"help", "separate"},
       "Separate an audio file into its stems\n\nUsage: veltrum separate [OPTIONS] <INPUT>\n",
       "  <INPUT>  Input audio file (WAV for now)\n"},
      {{"analyze", "--help"}, "Analyse an audio file (BPM, key, LUFS, peak)\n\nUsage: veltrum analyze [OPTIONS] <INPUT>\n",
       "  <INPUT>  Input audio file (WAV)\n"},
      {{"serve", "--help"}, "Run the local HTTP API (sidecar) the desktop apps talk to\n\nUsage: veltrum serve [OPTIONS]\n",
       "      --host <HOST>    Host to bind [default: 127.0.0.1]\n"},
      {{"help", "serve"}, "Run the local HTTP API", "(0 = ephemeral; the chosen port is printed as "
                                                   "`VELTRUM_LISTENING <addr>`) [default: 0]\n"},
  };
  for (const auto& c : cases) {
    const auto run = run_veltrum(c.args);
    const std::string what = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.err, "") << what;
    EXPECT_TRUE(run.out.starts_with(c.starts)) << what << "\n" << run.out;
    EXPECT_NE(run.out.find(c.contains), std::string::npos) << what << "\n" << run.out;
  }
}

TEST(CommandLine, ReportsEveryUsageErrorWithStatusTwoAndTheUsageConcerned) {
  struct Case {
    std::vector<std::string> args;
    std::string usage;  // the report's usage line
  };
  // 65536 is one above the largest 16-bit port. "0x10" and "8o" begin with valid digits, so a
  // parser that stopped at the first bad character would accept them as 0 and 8. The bytes ff fe
  // are not valid UTF-8. Rows with just "Usage: veltrum " leave open which of the usage lines is
  // shown.
  const Case cases[] = {
      {{"--bogus"}, "Usage: veltrum [OPTIONS] <COMMAND>\n"},
      {{"bogus"}, "Usage: veltrum [OPTIONS] <COMMAND>\n"},
      {{"separate"}, "Usage: veltrum separate [OPTIONS] <INPUT>\n"},
      {{"separate", "in.wav", "-o"}, "Usage: veltrum separate [OPTIONS] <INPUT>\n"},
      {{"separate", "in.wav", "more.wav", "-o", "out"}, "Usage: veltrum "},
      {{"separate", "in.wav", "-o", "a", "-o", "b"}, "Usage: veltrum separate [OPTIONS] <INPUT>\n"},
      {{"analyze"}, "Usage: veltrum analyze [OPTIONS] <INPUT>\n"},
      {{"analyze", "in.wav", "--out", "x"}, "Usage: veltrum "},
      {{"serve", "--port", "65536"}, "Usage: veltrum serve [OPTIONS]\n"},
      {{"serve", "--port", "-1"}, "Usage: veltrum serve [OPTIONS]\n"},
      {{"serve", "--port", "0x10"}, "Usage: veltrum serve [OPTIONS]\n"},
      {{"serve", "--port", "8o"}, "Usage: veltrum serve [OPTIONS]\n"},
      {{"serve", "--host", "\xff\xfe"}, "Usage: veltrum serve [OPTIONS]\n"},
      {{"serve", "-p", "1"}, "Usage: veltrum serve [OPTIONS]\n"},
      {{"help", "bogus"}, "Usage: veltrum help [OPTIONS] [COMMAND]...\n"},
  };
  for (const auto& c : cases) {
    const auto run = run_veltrum(c.args);
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    EXPECT_EQ(run.status, 2) << what << "\n" << run.err;
    EXPECT_EQ(run.out, "") << what;
    // The pattern checks the shape of the whole report, and the search below it checks that the
    // usage belongs to the subcommand concerned.
    EXPECT_TRUE(std::regex_match(run.err, kUsageError)) << what << "\n" << run.err;
    EXPECT_NE(run.err.find(c.usage), std::string::npos) << what << "\n" << run.err;
  }
}

TEST(CommandLine, AUsageErrorNamesTheUnknownSubcommandOrOption) {
  // Each message ends in a line break, so nothing may follow it on the error line, such as a
  // suggestion.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"bogus"}, "error: unrecognized subcommand 'bogus'\n"},
      {{"--bogus"}, "error: unexpected argument '--bogus' found\n"},
  };
  for (const auto& [args, message] : cases) {
    const auto run = run_veltrum(args);
    EXPECT_EQ(run.status, 2) << args.front();
    EXPECT_TRUE(run.err.starts_with(message)) << run.err;
  }
}

TEST(CommandLine, SeparateWithoutOutIsAUsageErrorBeforeTheInputIsRead) {
  // The input does not exist: reading it would end with status 1 instead.
  const auto run = run_veltrum({"separate", "/no/such/song.wav"});
  EXPECT_EQ(run.status, 2);
  // The usage shown here is the program's own and not that of `separate`, unlike the report for
  // `separate` without any arguments. The whole text is compared, so this difference is pinned.
  EXPECT_EQ(run.err,
            "error: the following required argument was not provided: out\n\n"
            "Usage: veltrum [OPTIONS] <COMMAND>\n\nFor more information, try '--help'.\n");
}

// Members are built in the order they are declared: the input file needs both the folder and the
// song, so it has to stay last. Each test gets its own fixture and so starts with a folder that
// holds just song.wav.
class SeparateCommand : public ::testing::Test {
 protected:
  TemporaryFolder folder;
  AudioBuffer song = test_song(5000, 22050, 3);
  std::string input = write_song(folder / "song.wav", song);
};

TEST_F(SeparateCommand, WithoutAModelWritesSixCopiesOfTheInputAndReportsEachStep) {
  // The second form ends in a slash, which must not show up doubled in the reported paths: "out2/"
  // still has to give "out2/drums.wav".
  for (const std::string& out_arg : {(folder / "out").string(), (folder / "out2").string() + "/"}) {
    const auto run = run_veltrum({"separate", input, "-o", out_arg});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string out = out_arg.ends_with('/') ? out_arg.substr(0, out_arg.size() - 1) : out_arg;
    // Standard error is compared as a whole, which fixes the order of the stems and allows no
    // further lines. The song has three channels, so the first line also shows that the count is
    // not cut to stereo.
    std::string expected = "loaded " + input + ": 3 ch, 5000 frames @ 22050 Hz\n" +
                           "no model given; using passthrough placeholder\n";
    for (const char* stem : {"drums", "bass", "other", "vocals", "guitar", "piano"}) {
      expected += "wrote " + out + "/" + stem + ".wav\n";
      const auto written = AudioBuffer::load_wav(out + "/" + stem + ".wav");
      ASSERT_TRUE(written.has_value()) << stem;
      EXPECT_EQ(written->sample_rate, 22050u);
      // The samples are compared exactly and for all three channels: without a model, writing and
      // reading back must not change a single value.
      EXPECT_EQ(written->channels, song.channels) << stem;
    }
    EXPECT_EQ(run.err, expected);
  }
}

TEST_F(SeparateCommand, WithAModelRunsItAndWritesItsStems) {
  const std::string gain = model("gain.onnx");
  const auto run = run_veltrum({"separate", input, "--model", gain, "--out", (folder / "out").string()});
  ASSERT_EQ(run.status, 0) << run.err;
  // The search text runs from the line break before "loading model" to the "wrote" right after it,
  // so no other message may stand between loading the model and the first stem.
  EXPECT_NE(run.err.find("\nloading model " + gain + "\nwrote "), std::string::npos) << run.err;
  // Stem s is (s + 1) times the input's first two channels.
  const auto bass = AudioBuffer::load_wav(folder / "out" / "bass.wav");
  ASSERT_TRUE(bass.has_value());
  // The song has three channels but a model's stem has two, unlike the copies written without a
  // model.
  ASSERT_EQ(bass->channels.size(), 2u);
  ASSERT_EQ(bass->frames(), 5000u);
  // Bass is stem 1, so its factor is 2. A step of 499 checks 11 samples, from 0 to 4990, on the
  // second channel, which also shows that the two channels are not swapped or merged.
  for (std::size_t i = 0; i < 5000; i += 499) EXPECT_NEAR(bass->channels[1][i], 2.0f * song.channels[1][i], 1e-4f);
}

TEST_F(SeparateCommand, FailedRunsReportTheErrorChainWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    std::string report_start;  // "Error: ..." up to the causes
    bool separated;            // the separator was chosen before the failure
  };
  const std::string missing = (folder / "missing.wav").string();
  const std::string out = (folder / "never").string();
  // The rows follow the order of the work. A missing input fails before the separator is chosen,
  // even when a model is given. An output path that is an existing file, here the input itself,
  // fails only after that choice, as do models that cannot be loaded or run.
  const Case cases[] = {
      {{"separate", missing, "-o", out}, "Error: opening WAV " + missing + "\n\nCaused by:\n    ", false},
      {{"separate", missing, "-o", out, "-m", model("gain.onnx")}, "Error: opening WAV " + missing + "\n", false},
      {{"separate", input, "-o", input}, "Error: creating output dir " + input + "\n\nCaused by:\n    ", true},
      {{"separate", input, "-o", out, "-m", model("junk.onnx")}, "Error: ort: ", true},
      {{"separate", input, "-o", out, "-m", model("short.onnx")}, "Error: ", true},
  };
  // The stems go to temporary files beside the output folder while the
  // separation runs; a failed run leaves none of them behind.
  auto listing = [&] {
    // A set makes the comparison independent of the order in which the directory is read. Only
    // names directly in the folder are listed, which is where the temporary files would be.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.insert(entry.path().filename());
    return names;
  };
  // Taken once for all rows, so a file left behind by one run also fails the rows after it.
  const auto before = listing();
  for (const auto& c : cases) {
    const auto run = run_veltrum(c.args);
    EXPECT_EQ(listing(), before) << c.report_start;
    EXPECT_EQ(run.status, 1) << c.report_start;
    EXPECT_EQ(run.out, "");
    // Progress lines may come before the report, so its start is searched for and the text is
    // compared from there.
    const std::size_t report = run.err.find("Error: ");
    ASSERT_NE(report, std::string::npos) << run.err;
    EXPECT_TRUE(run.err.substr(report).starts_with(c.report_start)) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));
    // Either line shows that the run got as far as choosing a separator, whether it is the
    // placeholder or a model.
    const bool chose = run.err.find("no model given") != std::string::npos ||
                       run.err.find("loading model") != std::string::npos;
    EXPECT_EQ(chose, c.separated) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.report_start;
  }
}

TEST(AnalyzeCommand, PrintsFourLinesWithDashesForWhatWasNotMeasured) {
  TemporaryFolder folder;
  struct Case {
    AudioBuffer song;
    std::string pattern;
  };
  // A level of 0.5 is 20 x log10(0.5) = -6.02 dB and prints as -6.0, and full scale is 0.0.
  // Silence has no finite level in decibels, so its peak is a dash and not "-inf". For the long
  // song just the format is checked, because its values depend on the measurement.
  const Case cases[] = {
      {silence(50000), "bpm:  -\nkey:  - \\(0% conf\\)\nlufs: -\npeak: -\n"},
      // Too short for tempo, key and loudness; the peak is still measured.
      {square(4000, 0.5f), "bpm:  -\nkey:  - \\(0% conf\\)\nlufs: -\npeak: -6\\.0 dBFS\n"},
      {square(4000, 1.0f), "bpm:  -\nkey:  - \\(0% conf\\)\nlufs: -\npeak: 0\\.0 dBFS\n"},
      {test_song(8 * 44100),
       "bpm:  [0-9]+\nkey:  [A-G]#? (Major|Minor) \\([0-9]+% conf\\)\nlufs: -[0-9]+\\.[0-9] LUFS\n"
       "peak: -?[0-9]+\\.[0-9] dBFS\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string input = write_song(folder / ("song" + std::to_string(n++) + ".wav"), c.song);
    const auto run = run_veltrum({"analyze", input});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // regex_match has to cover the whole output, so a fifth line or a missing line break at the
    // end fails too.
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.pattern))) << run.out;
  }
}

// The command measures the file as it reads it, through a buffer much
// shorter than this song; it prints what measuring the loaded song gives.
TEST(AnalyzeCommand, PrintsWhatTheLoadedSongMeasures) {
  TemporaryFolder folder;
  AudioBuffer song = test_song(20 * 44100);
  // With equal channels, a mistake such as measuring one channel twice could go unnoticed.
  for (float& v : song.channels[1]) v *= 0.25f;  // each channel's loudness shows in the total
  const std::string input = write_song(folder / "long.wav", song);
  const auto run = run_veltrum({"analyze", input});
  EXPECT_EQ(run.status, 0) << run.err;
  // The expected text comes from the samples in memory, through the same report function, so this
  // compares the measured values as far as their printed digits and does not test the format.
  EXPECT_EQ(run.out, cli::analysis_report(analyze(song.channels, song.sample_rate)));
}

TEST(AnalyzeCommand, AMissingFileIsAnErrorReport) {
  const auto run = run_veltrum({"analyze", "/no/such/song.wav"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("Error: opening WAV /no/such/song.wav\n\nCaused by:\n    ")) << run.err;
}

TEST(AnalyzeCommand, RefusesUnsupportedRatesAndInputsThatAreNotRegularFiles) {
  TemporaryFolder folder;
  // The last argument is the sample rate, so this file is well formed but claims 1 Hz, far below
  // the lowest accepted rate.
  AudioBuffer slow = square(4, 0.5f, 1);
  const std::string tiny_rate = write_song(folder / "one-hertz.wav", slow);
  const std::string fifo = (folder / "fifo.wav").string();
  // Opening a FIFO for reading normally blocks until a writer appears. A run that did so would be
  // killed after two minutes and give 137, not the status 1 expected below.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"analyze", tiny_rate}, "Error: unsupported sample rate 1 Hz in " + tiny_rate + " (1000 to 768000 Hz)\n"},
      {{"separate", tiny_rate, "-o", (folder / "out").string()},
       "Error: unsupported sample rate 1 Hz in " + tiny_rate + " (1000 to 768000 Hz)\n"},
      // A FIFO nobody writes to: refused at once rather than waited on.
      {{"analyze", fifo}, "Error: opening WAV " + fifo + "\n\nCaused by:\n    not a regular file\n"},
      {{"separate", fifo, "-o", (folder / "out").string()},
       "Error: opening WAV " + fifo + "\n\nCaused by:\n    not a regular file\n"},
  };
  for (const auto& [args, report] : cases) {
    const auto run = run_veltrum(args);
    EXPECT_EQ(run.status, 1) << args[1];
    // The full report is compared, so the input is refused before any "loaded" line is printed.
    EXPECT_EQ(run.err, report);
  }
  // Checked after all the rows: the refused `separate` runs must not have created their output
  // folder either.
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(ServeCommand, RefusesToStartWithoutAModelOrWithOneThatDoesNotLoad) {
  const auto without = run_veltrum({"serve"});
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.out, "");
  // Nothing comes before this error, not even a loading line: the missing model is noticed before
  // any loading starts.
  EXPECT_EQ(without.err, "Error: a separation model is required; pass --model <path>\n");

  const std::string junk = model("junk.onnx");
  const auto broken = run_veltrum({"serve", "--model", junk});
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, "");
  // The loading line is printed before the attempt, so the path is known when the runtime then
  // fails. Only the start of the runtime's message is fixed, as its wording is not the program's
  // own.
  EXPECT_TRUE(broken.err.starts_with("loading model " + junk + "\nError: ort: ")) << broken.err;
}

// A model path that names no regular file is refused at once, as input
// files are: a FIFO nobody writes to would hold the runtime's read for ever.
TEST(ServeCommand, RefusesModelPathsThatAreNotRegularFiles) {
  TemporaryFolder folder;
  const std::string input = write_song(folder / "song.wav", square(4410, 0.5f, 44100));
  const std::string fifo = (folder / "model.onnx").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = folder.path().string();
  // Three kinds of path that can be opened but are not regular files: a FIFO that would block, a
  // directory, and a device whose data has no end. The loop variable hides the model() helper, so
  // fixture models cannot be looked up inside this loop.
  for (const std::string& model : {fifo, directory, std::string("/dev/zero")}) {
    SCOPED_TRACE(model);
    const std::string report = "Error: opening model " + model + "\n\nCaused by:\n    not a regular file\n";
    const auto serve = run_veltrum({"serve", "--model", model});
    EXPECT_EQ(serve.status, 1);
    EXPECT_EQ(serve.out, "");
    // `serve` prints nothing before the loading line, so its output is compared whole. For
    // `separate` below, the line about the loaded input comes first, so only the end is compared.
    EXPECT_EQ(serve.err, "loading model " + model + "\n" + report);
    const auto separate = run_veltrum({"separate", input, "-m", model, "-o", (folder / "out").string()});
    EXPECT_EQ(separate.status, 1);
    EXPECT_TRUE(separate.err.ends_with("loading model " + model + "\n" + report)) << separate.err;
  }
  // The model is checked before the output folder is made, so none of the three runs leaves one.
  EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(ServeCommand, FailsWithBindAndTheSystemsMessageWhenTheAddressIsUnavailable) {
  // A port another socket listens on.
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0 from the zeroed structure, so the system picks a free one and the test does
  // not depend on a fixed port being available.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A bound socket alone may not be enough to block the port: Linux lets sockets that both ask for
  // address reuse share one as long as neither listens.
  ASSERT_EQ(listen(taken, 1), 0);
  socklen_t length = sizeof address;
  // Reads back the port the system chose, which is in network byte order and needs ntohs.
  getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  // No host is given, so the server binds its default, the same loopback address that the socket
  // above holds.
  const auto busy = run_veltrum({"serve", "--port", port, "--model", model("gain.onnx")});
  EXPECT_EQ(busy.status, 1);
  EXPECT_EQ(busy.out, "");
  // The line break at the front means the error starts a line of its own after earlier output, so
  // the bind is tried after the model has begun loading.
  EXPECT_NE(busy.err.find("\nError: bind: Address already in use\n"), std::string::npos) << busy.err;
  // Closed only after the child has ended; closing it earlier would free the port and let the
  // server start.
  close(taken);

  // An address of no interface of this machine (TEST-NET-1).
  const auto foreign = run_veltrum({"serve", "--host", "192.0.2.1", "--model", model("gain.onnx")});
  EXPECT_EQ(foreign.status, 1);
  // The system's reason is left open here, since it can depend on how the machine's network is set
  // up.
  EXPECT_NE(foreign.err.find("\nError: bind: "), std::string::npos) << foreign.err;
}

}  // namespace
}  // namespace veltrum::testing
