// The backend worker: one thread, arrival order, answers handed to the main thread, shutdown.
#include "shell/command_queue.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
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
      wake_.notify_one();
    };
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
  CommandQueue queue(run_backend_command, loop.poster());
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

} // namespace
} // namespace cindral::shell
