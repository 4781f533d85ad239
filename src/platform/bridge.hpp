#pragma once
// A page's call of a command through the bridge, as the command handler gets it.
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace sorv {

class App;

// Settles the page's promise; only the first answer counts.
class Answer {
 public:
  virtual ~Answer() = default;
  virtual void resolve(const nlohmann::json& value) = 0;
  virtual void reject(const std::string& message) = 0;
};

struct CommandCall {
  std::string command;
  nlohmann::json arguments;  // always an object
  std::string webview_label;
  std::shared_ptr<App> app;
  std::shared_ptr<Answer> answer;
};

// Answers whether it took the call; a call it did not take is rejected by
// the bridge as a command it does not know.
using CommandHandler = std::function<bool(CommandCall)>;

}  // namespace sorv
