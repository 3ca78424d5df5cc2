// A runner that answers what the test says.
#include "support/fake_runner.hpp"

#include "support/temp_tree.hpp"

namespace cindral::test {

core::Env env_answering(core::Result<std::string> answer, std::string* script_seen) {
  core::Env env = env_for_home("/nonexistent");
  env.run_script = [answer = std::move(answer), script_seen](std::string_view script) {
    if (script_seen != nullptr) {
      *script_seen = std::string(script);
    }
    return answer;
  };
  return env;
}

} // namespace cindral::test
