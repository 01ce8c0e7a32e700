#include "host/events/event_log.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/temporary_directory.h"

namespace velmora::host {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

std::vector<std::string> Lines(const std::filesystem::path &file) {
  std::vector<std::string> lines;
  std::ifstream stream(file);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

/// The lines of a file that are events; so many others are expected.
std::vector<Event> Events(const std::filesystem::path &file, std::size_t broken_lines = 0) {
  std::vector<Event> events;
  const auto lines = Lines(file);
  for (const std::string &line : lines) {
    if (auto event = FromLine(line)) events.push_back(std::move(*event));
  }
  EXPECT_EQ(lines.size() - events.size(), broken_lines);
  return events;
}

class EventLogTest : public ::testing::Test {
 protected:
  testing::TemporaryDirectory folder_;
  const std::filesystem::path file_ = folder_.path() + "/events.jsonl";
};

TEST_F(EventLogTest, WritesAnEventALine) {
  {
    EventLog log({.file = file_});
    EventLogSink sink(log, "192.0.2.7", "http://example.com/a?\"b\"", "response");
    sink.OnBlocked({CATEGORY_AD_URLS, "IMG", "http://ads.example/x\n", "", 17});
    sink.OnStopped(StopReason::HELD_BYTES);
    sink.OnFinished({});
    sink.OnFinished({.items = 3, .bytes = -5});
    EventLogSink(log, "", "").OnBlocked({999, "", "\xFF\x80 b\xC3\xB6rse"});
    log.AddError("policy: bad");
  }
  const std::string begin = R"(\{"time":"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2})"
                            R"(\.[0-9]{3}Z","pid":)" +
                            std::to_string(getpid()) + R"(,"number":[0-9]+,"event":)";
  const auto lines = Lines(file_);
  ASSERT_EQ(lines.size(), 5U);
  const std::string page = R"("client":"192\.0\.2\.7","url":"http://example\.com/a\?\\"b\\"",)";
  EXPECT_THAT(lines[0], MatchesRegex(begin + R"("blocked",)" + page +
                                     R"("category":"ad-urls","code":305,"item":"IMG",)"
                                     R"("detail":"http://ads\.example/x\\n","id":"[0-9a-z]{10}",)"
                                     R"("response":"response","offset":17\})"));
  EXPECT_THAT(lines[1], MatchesRegex(begin + R"("stopped",)" + page +
                                     R"("reason":"more bytes held back than allowed"\})"));
  EXPECT_THAT(lines[2], MatchesRegex(begin + R"("filtered",)" + page +
                                     R"("id":"response","items":3,"saved":-5\})"));
  EXPECT_THAT(lines[3], HasSubstr("\"event\":\"blocked\",\"category\":\"\",\"code\":999,\"item\":"
                                  "\"\",\"detail\":\"\uFFFD\uFFFD b\u00F6rse\",\"id\""));
  EXPECT_THAT(lines[4], MatchesRegex(begin + R"("error","reason":"policy: bad"\})"));

  // Another log of the process goes on where this one ended.
  EventLog({.file = file_}).AddError("policy: bad");
  const auto events = Events(file_);
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i].number, events[i - 1].number + 1);
  }

  struct stat status;
  ASSERT_EQ(stat(file_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0007, 0U) << "what users visit is private";
}

TEST_F(EventLogTest, LeavesOutWhatIsNotToBeWritten) {
  struct {
    UrlDetail urls;
    ClientDetail clients;
    std::string client;
    std::string written;
  } const cases[] = {
      {UrlDetail::SITE, ClientDetail::NETWORK, "192.0.2.7",
       "192.0.2.0/24 http://a.example:81/ https://ads.example/ IMG"},
      {UrlDetail::NONE, ClientDetail::NETWORK, "2001:db8:1:2::7", "2001:db8:1::/48   IMG"},
      {UrlDetail::FULL, ClientDetail::NONE, "192.0.2.7",
       " http://me:word@a.example:81/b?c https://ads.example/d IMG src=\"//ads.example/d\""},
  };
  for (const auto &c : cases) {
    std::filesystem::remove(file_);
    EventLog({.file = file_, .urls = c.urls, .clients = c.clients})
        .AddBlocked(c.client, "http://me:word@a.example:81/b?c",
                    {CATEGORY_AD_URLS, "IMG src=\"//ads.example/d\"", "", "https://ads.example/d"});
    const auto events = Events(file_);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(
        events[0].client + " " + events[0].url + " " + events[0].address + " " + events[0].item,
        c.written);
  }
  const EventLogOptions quiet{.file = file_, .left_out = {ClientNetwork::Parse("192.0.2.0/24")}};
  for (const char *const client : {"192.0.2.7", "198.51.100.1", ""}) {
    EventLog(quiet).AddStopped(client, "", StopReason::HELD_BYTES);
  }
  EXPECT_EQ(1U + 2U, Events(file_).size());
}

TEST_F(EventLogTest, LinesComeBackAsTheEventsThatTheyWere) {
  const std::chrono::sys_days day(std::chrono::year(2026) / 2 / 28);
  const Event event{.kind = EventKind::BLOCKED,
                    .time = day + std::chrono::milliseconds(86'399'999),
                    .pid = 7,
                    .client = "::1",
                    .url = "http://example.com/",
                    .category = CATEGORY_FLASH,
                    .item = "EMBED",
                    .detail = std::string("a\0b", 3),
                    .offset = std::uint64_t{1} << 40U};
  EXPECT_THAT(ToLine(event), HasSubstr("2026-02-28T23:59:59.999Z"));
  const auto read = FromLine(ToLine(event));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->time, event.time);
  EXPECT_EQ(read->client, event.client);
  EXPECT_EQ(read->category, event.category);
  EXPECT_EQ(read->offset, event.offset);
  EXPECT_EQ(read->detail, event.detail);
  for (const auto *line : {"", "{", "[]", "3", "{}", R"({"event":"blocked"})",
                           R"({"time":"2026-02-30T00:00:00.000Z","event":"blocked"})",
                           R"({"time":"2026-02-03T00:00:00.000Z","event":"other"})",
                           R"({"time":"2026-02-03T00:00:00.000Z","event":"error","reason":3})"}) {
    EXPECT_FALSE(FromLine(line)) << line;
  }
}

TEST_F(EventLogTest, TellsWhatThreadsCountedWhenThereIsNewsOfIt) {
  constexpr std::uint64_t THREADS = 4;
  constexpr std::uint64_t ROUNDS = 5000;
  const WorkerCounters before = CountersOfProcess();
  {
    EventLog log({.file = file_, .counters = std::chrono::milliseconds(1)});
    std::vector<std::thread> threads;
    for (std::uint64_t i = 0; i < THREADS; ++i) {
      threads.emplace_back([] {
        for (std::uint64_t round = 0; round < ROUNDS; ++round) {
          Count(&WorkerCounters::requests);
          CountBlocked(CATEGORY_POPUPS);
          CountStopped(StopReason::FILTER_TIME);
          CountBody({.bytes_in = 3, .bytes_out = 2, .filter_time = std::chrono::microseconds(300)});
        }
      });
    }
    for (std::thread &thread : threads) thread.join();
  }
  const auto events = Events(file_);
  ASSERT_FALSE(events.empty());
  const WorkerReport &report = *events.back().counters;
  char member[256] = "";
  gethostname(member, sizeof member - 1);
  EXPECT_EQ(member, report.member);
  // The line says all that the process knows, and reading it loses nothing.
  EXPECT_EQ(CountersOfProcess(), report.counters);
  constexpr std::uint64_t ALL = THREADS * ROUNDS;
  EXPECT_EQ(ALL, report.counters.requests - before.requests);
  EXPECT_EQ(3 * ALL, report.counters.bytes_in - before.bytes_in);
  EXPECT_EQ(ALL, report.counters.filter_times[1] - before.filter_times[1]);
  // Nothing new, no line.
  const std::size_t lines = events.size();
  EventLog({.file = file_, .counters = std::chrono::milliseconds(1)}).Flush();
  EXPECT_EQ(lines, Events(file_).size());
}

TEST_F(EventLogTest, CutsLongTextsBetweenCharacters) {
  {
    EventLog log({.file = file_});
    log.AddError(std::string(EventLog::MOST_TEXT - 1, 'a') + "\u00F6b");
    log.AddError(std::string(EventLog::MOST_TEXT - 2, 'a') + "\u00F6");
  }
  const auto events = Events(file_);
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].reason, std::string(EventLog::MOST_TEXT - 1, 'a'));
  EXPECT_EQ(events[1].reason, std::string(EventLog::MOST_TEXT - 2, 'a') + "\u00F6");
}

TEST_F(EventLogTest, CountsWhatIsBeyondTheQueueAndNeverWaits) {
  // A pipe that nobody reads stops the writer; the callers go on.
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  const int reader = open(file_.c_str(), O_RDONLY | O_NONBLOCK);
  constexpr std::uint64_t ADDED = 20'000;
  std::string text;
  std::thread drain;
  std::uint64_t dropped = 0;
  {
    EventLog log({.file = file_, .queue_bytes = 256U << 10});
    for (std::uint64_t i = 0; i < ADDED; ++i) log.AddError("x");
    dropped = log.Dropped();
    drain = std::thread([&] {
      fcntl(reader, F_SETFL, 0);
      char bytes[4096];
      for (ssize_t n; (n = read(reader, bytes, sizeof bytes)) > 0;) {
        text.append(bytes, static_cast<std::size_t>(n));
      }
    });
    log.Flush();
    log.AddError("room again");
    log.Flush();
    EXPECT_EQ(log.Dropped(), dropped);
  }
  drain.join();
  close(reader);
  folder_.Write("received", text);
  std::uint64_t written = 0;
  std::uint64_t said = 0;
  for (const Event &event : Events(folder_.path() + "/received")) {
    written += event.kind == EventKind::ERROR;
    said += event.count;
  }
  EXPECT_GT(dropped, 0U);
  EXPECT_EQ(said, dropped);
  EXPECT_EQ(written, ADDED - dropped + 1);
}

TEST_F(EventLogTest, GoesOnInANewFileAfterRotation) {
  EventLog log({.file = file_});
  const std::filesystem::path old = file_.string() + ".1";
  for (int i = 0; i < 1000; ++i) log.AddError("before");
  std::filesystem::rename(file_, old);
  log.Reopen();
  EXPECT_TRUE(std::filesystem::exists(file_)) << "at the call, and there is where they part";
  log.AddError("after");
  log.Flush();
  EXPECT_EQ(Events(old).size(), 1000U);
  ASSERT_EQ(Events(file_).size(), 1U);

  std::filesystem::rename(file_, old);
  std::filesystem::create_directory(file_);
  log.Reopen();
  log.AddError("four");
  log.Flush();
  const auto events = Events(old);
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[1].reason, "event log not opened again: Is a directory");
  EXPECT_EQ(events[2].reason, "four");
}

/// A proxy's worker has its user's rights, and those of root while it reads its configuration.
TEST_F(EventLogTest, MakesFilesAsTheUserWhoMadeTheLog) {
  if (geteuid() != 0) GTEST_SKIP() << "takes root";
  constexpr uid_t USER = 65534;
  ASSERT_EQ(chown(folder_.path().c_str(), USER, USER), 0);
  EXPECT_EXIT(
      {
        const bool is_user = setegid(USER) == 0 && seteuid(USER) == 0;
        EventLog log({.file = file_});
        const bool is_root = seteuid(0) == 0 && setegid(0) == 0;
        std::filesystem::rename(file_, file_.string() + ".1");
        log.Reopen();
        std::ofstream(folder_.path() + "/roots") << "as before";
        _exit(is_user && is_root ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  for (const auto &[name, owner] : {std::pair("events.jsonl", USER), std::pair("roots", 0U)}) {
    struct stat status;
    ASSERT_EQ(stat((folder_.path() + "/" + name).c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, owner);
  }
}

TEST_F(EventLogTest, AFileThatCannotBeOpenedIsTriedAgain) {
  using std::chrono::milliseconds;
  const std::string missing = folder_.path() + "/missing";
  EventLog log({.file = missing + "/log", .retry = milliseconds(5), .news = milliseconds(0)});
  for (int i = 0; i < 3; ++i) log.AddError("lost");
  log.Flush();
  EXPECT_EQ(log.Dropped(), 3U);
  EXPECT_EQ(log.Trouble(), std::errc::no_such_file_or_directory);
  EXPECT_THAT(log.News().value_or(""), HasSubstr("/log: No such file or directory; it is tried"));
  EXPECT_EQ(log.News(), std::nullopt);

  std::filesystem::create_directory(missing);
  while (log.Trouble()) std::this_thread::sleep_for(milliseconds(1));
  log.AddError("written");
  log.Flush();
  const auto events = Events(missing + "/log");
  ASSERT_EQ(events.size(), 2U);
  EXPECT_EQ(events[0].count, 3U) << "without an event that asks for it";
  EXPECT_EQ(events[1].reason, "written");
  EXPECT_THAT(log.News().value_or(""), HasSubstr("all is well again; events lost so far: 3"));
}

/// Every new thread asks for more room than there is, while this lives.
class NoThreads {
 public:
  NoThreads() {
    pthread_getattr_default_np(&before_);
    pthread_attr_t greedy = before_;
    pthread_attr_setstacksize(&greedy, std::size_t{1} << 50);
    pthread_setattr_default_np(&greedy);
  }
  ~NoThreads() { pthread_setattr_default_np(&before_); }

 private:
  pthread_attr_t before_;
};

TEST_F(EventLogTest, AThreadThatCannotBeHadIsTriedAgain) {
  using std::chrono::milliseconds;
  for (const bool comes_later : {true, false}) {
    SCOPED_TRACE(comes_later);
    std::filesystem::remove(file_);
    {
      std::optional<NoThreads> none(std::in_place);
      EventLog log({.file = file_, .retry = milliseconds(0), .news = milliseconds(0)});
      log.AddError("waits");
      log.Flush();
      EXPECT_EQ(log.Trouble(), std::errc::resource_unavailable_try_again);
      EXPECT_THAT(log.News().value_or(""), HasSubstr("there is no thread to write it: "));
      if (comes_later) none.reset();
      log.AddError("written");
      log.Flush();
      EXPECT_EQ(!log.Trouble(), comes_later);
      EXPECT_EQ(Events(file_).size(), comes_later ? 2U : 0U);
      EXPECT_EQ(log.Dropped(), 0U);
    }
    EXPECT_EQ(Events(file_).size(), 2U) << "the end writes what waits";
  }
}

/// A disk that stays full, and pipes that nobody reads from the beginning, not any more, or too
/// slowly: nothing waits, and the count is told in the end.
TEST_F(EventLogTest, WhatIsLostToTheEndIsSaidOnStandardError) {
  constexpr int EVENTS = 1353;
  ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
  const struct {
    std::string file, reason;
    bool has_reader, leaves;
  } cases[] = {
      {"/dev/full", "No space left on device", false, false},
      {file_, "No such device or address", false, false},
      {file_, "Broken pipe", true, true},
      {file_, "Resource temporarily unavailable", true, false},
  };
  for (const auto &[file, reason, has_reader, leaves] : cases) {
    const int reader = has_reader ? open(file.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    std::uint64_t dropped = 0;
    ::testing::internal::CaptureStderr();
    {
      EventLog log({.file = file});
      if (leaves) close(reader);
      // Shorter than the line that would say how many were lost: where it has no room, that has
      // none.
      for (int i = 0; i < EVENTS; ++i) log.AddError("e");
      log.Flush();
      dropped = log.Dropped();
    }
    if (has_reader && !leaves) close(reader);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "velmora: event log " + file + ": " + reason +
                  "; events lost: " + std::to_string(dropped) + "\n");
    if (!has_reader || leaves) {
      EXPECT_EQ(dropped, EVENTS);
    }
    EXPECT_GT(dropped, 0U);
  }
}

TEST_F(EventLogTest, ProcessesAndThreadsShareAFile) {
  constexpr int THREADS = 2;
  constexpr std::size_t EVENTS = 500;
  std::map<std::int32_t, std::map<std::string, std::size_t>> events_of;  // by thread
  for (int process = 0; process < 4; ++process) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      {
        EventLog log({.file = file_});
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < THREADS; ++thread) {
          threads.emplace_back([&log, name = std::to_string(thread)] {
            EventLogSink sink(log, name, "");
            for (std::size_t i = 0; i < EVENTS; ++i) {
              sink.OnBlocked({CATEGORY_AD_URLS, "", std::string(100 + i * 3, 'e')});
            }
          });
        }
      }
      _exit(0);
    }
    events_of[child];
  }
  for (const auto &[child, none] : events_of) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
  }
  for (const Event &event : Events(file_)) {
    ASSERT_TRUE(events_of.contains(event.pid));
    ASSERT_EQ(event.detail.size(), 100 + 3 * events_of[event.pid][event.client]++) << "in order";
  }
  const std::map<std::string, std::size_t> all = {{"0", EVENTS}, {"1", EVENTS}};
  for (const auto &[child, events] : events_of) EXPECT_EQ(events, all);
}

TEST_F(EventLogTest, AFullFileCostsTheLinesAndIsSaidWhenThereIsRoomAgain) {
  // A child, for its own limit on the size of files.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto limit_files = [](rlim_t size) {
      const rlimit limit{size, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    std::signal(SIGXFSZ, SIG_IGN);
    limit_files(1000);
    EventLog log({.file = file_});
    for (int i = 0; i < 10; ++i) {
      log.AddError(std::string(150, 'e'));
      log.Flush();
    }
    const std::uint64_t dropped = log.Dropped();
    limit_files(RLIM_INFINITY);
    log.AddError("room again");
    log.Flush();
    _exit(static_cast<int>(dropped));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  const auto dropped = static_cast<std::uint64_t>(WEXITSTATUS(status));
  EXPECT_GT(dropped, 0U);
  const std::vector<Event> events = Events(file_, 1);  // the line that filled the file
  ASSERT_EQ(events.size(), 10 - dropped + 2);
  EXPECT_EQ(events.rbegin()[1].reason, "room again");
  EXPECT_EQ(events.back().kind, EventKind::DROPPED);
  EXPECT_EQ(events.back().count, dropped);
}

}  // namespace
}  // namespace velmora::host
