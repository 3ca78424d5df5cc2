// The backend worker: one thread, arrival order, answers handed to the main thread, shutdown.
#include "shell/command_queue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace cindral::shell {
namespace {

// Stands in for the GTK main loop: the worker posts here, the test thread runs the tasks.
class MainLoop {
public:
  CommandQueue::ToMainThread poster() {
    return [this](std::function<void()> task) {
      {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      wake_.notify_all();
    };
  }

  // Waits until `count` tasks wait to run, without running them.
  void wait_posted(std::size_t count) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return tasks_.size() >= count; });
  }

  // Runs posted tasks on the calling thread until `count` have run.
  void run(std::size_t count) {
    for (std::size_t done = 0; done < count; ++done) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

Invocation call(const char* name) {
  return {name, nlohmann::json::object()};
}

TEST(CommandQueue, OneWorkerAnswersInArrivalOrderOnTheMainThread) {
  MainLoop loop;
  std::mutex mutex;
  std::vector<std::thread::id> runners;
  std::atomic<int> running{0};
  std::atomic<int> overlapped{0};
  CommandQueue queue(
      [&](const Invocation& c) {
        if (running.fetch_add(1) != 0) {
          ++overlapped;
        }
        if (c.name == "slow") {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        {
          const std::lock_guard lock(mutex);
          runners.push_back(std::this_thread::get_id());
        }
        running.fetch_sub(1);
        return Answer{true, "\"" + c.name + "\""};
      },
      loop.poster());

  std::vector<std::string> answers;
  std::vector<std::thread::id> delivered_on;
  const char* names[] = {"slow", "fast", "a", "b", "c"};
  for (const char* name : names) {
    queue.submit(call(name), [&](Answer a) {
      answers.push_back(a.text);
      delivered_on.push_back(std::this_thread::get_id());
    });
  }
  loop.run(std::size(names));

  EXPECT_EQ(answers, (std::vector<std::string>{"\"slow\"", "\"fast\"", "\"a\"", "\"b\"", "\"c\""}));
  EXPECT_EQ(overlapped.load(), 0);
  ASSERT_EQ(runners.size(), std::size(names));
  for (const auto& id : runners) {
    EXPECT_EQ(id, runners.front());
  }
  EXPECT_NE(runners.front(), std::this_thread::get_id());
  for (const auto& id : delivered_on) {
    EXPECT_EQ(id, std::this_thread::get_id());
  }
}

TEST(CommandQueue, BackendAnswersErrorsAndUnknownNames) {
  struct Case {
    const char* name;
    const char* args;
    bool ok;
    const char* text_starts;
  };
  const Case cases[] = {
      {"nope", "{}", false, "Command nope not found"},
      {"Get_Drives", "{}", false, "Command Get_Drives not found"},
      {"scan_categories", "{}", false,
       "invalid args `driveLetter` for command `scan_categories`: command scan_categories "
       "missing required key driveLetter"},
      {"find_large_files", R"({"dirPath":"/","minSizeMb":-1})", false,
       "invalid args `minSizeMb` for command `find_large_files`"},
      {"get_system_info", "{}", true, "{\"hostname\":"},
  };
  MainLoop loop;
  CommandQueue queue(CommandQueue::backend_runner(), loop.poster());
  std::vector<Answer> answers;
  for (const auto& c : cases) {
    queue.submit({c.name, nlohmann::json::parse(c.args)},
                 [&](Answer a) { answers.push_back(std::move(a)); });
  }
  loop.run(std::size(cases));
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) {
    EXPECT_EQ(answers[i].ok, cases[i].ok) << cases[i].name;
    EXPECT_EQ(answers[i].text.rfind(cases[i].text_starts, 0), 0U)
        << cases[i].name << ": " << answers[i].text;
  }
}

TEST(CommandQueue, StopFinishesTheRunningCommandAndDropsTheWaitingOnes) {
  MainLoop loop;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> started;
  std::vector<std::string> ran;
  CommandQueue queue(
      [&](const Invocation& c) {
        ran.push_back(c.name);
        if (c.name == "long") {
          started.set_value();
          released.wait();
        }
        return Answer{true, "null"};
      },
      loop.poster());

  // Each waiting call's callback holds a token; dropping the call destroys it.
  std::mutex mutex;
  std::condition_variable dropped_cv;
  int dropped = 0;
  struct Token {
    explicit Token(std::function<void()> drop) : on_drop(std::move(drop)) {}
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    ~Token() { on_drop(); }
    std::function<void()> on_drop;
  };
  std::atomic<int> delivered{0};
  queue.submit(call("long"), [&](Answer) { ++delivered; });
  started.get_future().wait();
  for (const char* name : {"waiting1", "waiting2"}) {
    auto token = std::make_shared<Token>([&] {
      const std::lock_guard lock(mutex);
      ++dropped;
      dropped_cv.notify_one();
    });
    queue.submit(call(name), [&delivered, token](Answer) { ++delivered; });
  }

  std::thread stopper([&] { queue.stop(); });
  {
    std::unique_lock lock(mutex);
    dropped_cv.wait(lock, [&] { return dropped == 2; });
  }
  release.set_value(); // the running command finishes; stop() then joins the worker
  stopper.join();

  queue.submit(call("late"), [&](Answer) { ++delivered; });
  loop.run(1); // the long command's answer was still handed over
  EXPECT_EQ(delivered.load(), 1);
  EXPECT_EQ(ran, (std::vector<std::string>{"long"}));
  queue.stop(); // idempotent
}

// The window's runner keeps one record of what it reported for the whole run: a found file can
// be deleted through a later call, a file never reported cannot, nor a name that is not UTF-8.
TEST(CommandQueue, TheWindowActsOnlyOnItemsItReportedEarlier) {
  namespace fs = std::filesystem;
  std::string root = (fs::temp_directory_path() / "cindral-queue-XXXXXX").string();
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  setenv("HOME", root.c_str(), 1);
  const std::string big = root + "/big.iso";
  const std::string odd = root + "/odd\xff.iso";
  const std::string small = root + "/small.txt";
  for (const auto& path : {big, odd}) {
    std::ofstream(path).put('x');
    fs::resize_file(path, 2 << 20);
  }
  std::ofstream(small) << "small";
  struct stat big_stat {};
  ASSERT_EQ(lstat(big.c_str(), &big_stat), 0);
  const auto big_blocks = static_cast<std::uint64_t>(big_stat.st_blocks) * 512;

  MainLoop loop;
  CommandQueue queue(CommandQueue::backend_runner(), loop.poster());
  const auto remove = [](const std::string& path) {
    return nlohmann::json{{"items", {{{"path", path}, {"size", 1}, {"move_to_trash", false}}}}};
  };
  const Invocation calls[] = {
      {"delete_items", remove(big)}, // not reported yet
      {"find_large_files", {{"dirPath", root}, {"minSizeMb", 1}}},
      {"delete_items", remove(big)},
      {"delete_items", remove(small)},
      {"delete_items", remove(root + "/odd\xef\xbf\xbd.iso")},
  };
  std::vector<Answer> answers;
  for (const auto& c : calls) {
    queue.submit(c, [&](Answer a) { answers.push_back(std::move(a)); });
  }
  loop.run(std::size(calls));
  queue.stop();
  const bool big_left = fs::exists(big);
  const bool small_left = fs::exists(small);
  const bool odd_left = fs::exists(odd);
  fs::remove_all(root);
  if (old_home != nullptr) {
    setenv("HOME", saved_home.c_str(), 1);
  }

  ASSERT_EQ(answers.size(), std::size(calls));
  EXPECT_NE(answers[0].text.find("refused: not among"), std::string::npos) << answers[0].text;
  // The blocks that left, not the size the page sent.
  EXPECT_EQ(answers[2].text, R"({"freed_space":)" + std::to_string(big_blocks) +
                                 R"(,"deleted_count":1,"errors":[],"moved_to_trash":0,)" +
                                 R"("outcomes":[{"path":)" + nlohmann::json(big).dump() +
                                 R"(,"kind":"gone","message":""}]})");
  EXPECT_NE(answers[3].text.find("refused: not among"), std::string::npos) << answers[3].text;
  EXPECT_NE(answers[4].text.find("not valid UTF-8"), std::string::npos) << answers[4].text;
  EXPECT_FALSE(big_left);
  EXPECT_TRUE(small_left);
  EXPECT_TRUE(odd_left);
}

// A long job runs beside the queue: while the explore build is held at a gate, the queue answers
// its start, its status, the refused query and any other command, in order.
TEST(CommandQueue, AnswersWhileALongJobRuns) {
  namespace fs = std::filesystem;
  std::string root = (fs::temp_directory_path() / "cindral-job-XXXXXX").string();
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  std::ofstream(root + "/file.txt") << "some bytes";

  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  std::vector<std::string> ends; // final statuses pushed
  auto jobs = std::make_shared<cmd::Jobs>(
      [&](std::string_view /*job*/, const std::string& status) {
        const std::lock_guard lock(mutex);
        if (status.find(R"("state":"running")") == std::string::npos) {
          ends.push_back(status);
          changed.notify_all();
        }
      },
      [&](const std::string& at, const core::IndexBuildOptions& options,
          core::IndexProgress& progress) {
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return open; });
        }
        return core::build_index(at, options, progress);
      });
  MainLoop loop;
  CommandQueue queue(CommandQueue::backend_runner(jobs), loop.poster());
  const nlohmann::json list = {
      {"path", root}, {"sizeMode", "disk"}, {"offset", 0}, {"limit", 10}, {"depth", 2}};
  const Invocation calls[] = {
      {"start_explore", {{"rootPath", root}}},
      {"get_explore_status", nlohmann::json::object()},
      {"list_explore_folder", list},
      {"get_system_info", nlohmann::json::object()},
  };
  std::vector<Answer> answers;
  for (const auto& c : calls) {
    queue.submit(c, [&](Answer a) { answers.push_back(std::move(a)); });
  }
  loop.run(std::size(calls)); // all answered with the build still held
  {
    const std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !ends.empty(); });
  }
  queue.submit({"list_explore_folder", list}, [&](Answer a) { answers.push_back(std::move(a)); });
  loop.run(1);
  queue.stop();
  fs::remove_all(root);

  ASSERT_EQ(answers.size(), 5U);
  EXPECT_TRUE(answers[0].ok) << answers[0].text;
  EXPECT_NE(answers[0].text.find(R"("state":"running")"), std::string::npos) << answers[0].text;
  EXPECT_NE(answers[1].text.find(R"("state":"running")"), std::string::npos) << answers[1].text;
  EXPECT_FALSE(answers[2].ok);
  EXPECT_EQ(answers[2].text, "The explore index is still being built");
  EXPECT_TRUE(answers[3].ok) << answers[3].text;
  EXPECT_NE(ends.front().find(R"("state":"done")"), std::string::npos) << ends.front();
  EXPECT_TRUE(answers[4].ok) << answers[4].text;
  EXPECT_NE(answers[4].text.find(R"("name":"file.txt")"), std::string::npos) << answers[4].text;
}

// A command held at a gate until the test opens it; the others answer at once.
class Gate {
public:
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

Invocation sized(const char* name, std::size_t bytes) {
  return {name, nlohmann::json::object(), bytes};
}

// A flood: past the calls in flight each call is refused at once, on the calling thread, before
// submit returns; every call gets exactly one answer; the queue takes calls again once the page
// has its answers.
TEST(CommandQueue, CallsPastTheBoundAreAnsweredBusyAtOnce) {
  MainLoop loop;
  Gate gate;
  std::atomic<int> ran{0};
  CommandQueue queue(
      [&](const Invocation& c) {
        if (c.name == "held") {
          gate.wait();
        }
        ++ran;
        return Answer{true, "\"" + c.name + "\""};
      },
      loop.poster(), {.calls = 3, .bytes = std::size_t{1} << 20U});
  std::vector<std::string> answers;
  const auto keep = [&](Answer a) { answers.push_back(a.ok ? a.text : "error: " + a.text); };
  queue.submit(call("held"), keep);
  queue.submit(call("a"), keep);
  queue.submit(call("b"), keep);
  for (int i = 0; i < 1000; ++i) {
    queue.submit(call("flood"), keep);
  }
  ASSERT_EQ(answers.size(), 1000U);
  for (const auto& a : answers) {
    ASSERT_EQ(a, "error: Cindral is busy; try again");
  }
  gate.open();
  loop.run(3);
  EXPECT_EQ(std::vector<std::string>(answers.begin() + 1000, answers.end()),
            (std::vector<std::string>{"\"held\"", "\"a\"", "\"b\""}));
  queue.submit(call("later"), keep);
  loop.run(1);
  EXPECT_EQ(answers.back(), "\"later\"");
  EXPECT_EQ(ran.load(), 4);
}

// Bytes in flight: the waiting messages and the answers not yet handed over. Past the bound new
// calls are busy, and the worker holds the next command until the main thread catches up.
TEST(CommandQueue, BytesInFlightAreBounded) {
  MainLoop loop;
  Gate gate;
  std::atomic<int> ran{0};
  CommandQueue queue(
      [&](const Invocation& c) {
        if (c.name == "held") {
          gate.wait();
        }
        ++ran;
        return Answer{true, std::string(c.name == "small" ? 10 : 150, ' ')};
      },
      loop.poster(), {.calls = 100, .bytes = 100});
  std::vector<Answer> answers;
  const auto keep = [&](Answer a) { answers.push_back(std::move(a)); };
  queue.submit(sized("held", 40), keep);   // alone in flight: taken whatever its size
  queue.submit(sized("second", 60), keep); // 40 + 60 waiting: at the bound, taken
  queue.submit(sized("third", 1), keep);   // one byte past it
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(answers[0].text, kBusyText);

  gate.open();
  loop.wait_posted(1); // "held" answered with 150 bytes, more than the bound: "second" waits
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ran.load(), 1);
  queue.submit(sized("small", 0), keep);
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(answers[1].text, kBusyText);

  loop.run(1); // handed over: "second" runs
  loop.run(1);
  EXPECT_EQ(ran.load(), 2);
  ASSERT_EQ(answers.size(), 4U);
  EXPECT_TRUE(answers[2].ok && answers[3].ok);
  // Nothing in flight: an answer larger than the bound is still made and handed over.
  queue.submit(sized("alone", 5000), keep);
  loop.run(1);
  EXPECT_TRUE(answers.back().ok);
  EXPECT_EQ(answers.size(), 5U);
}

} // namespace
} // namespace cindral::shell
