#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/descriptor.h"
#include "platform/http.h"

namespace testkit {

// What the user's browser does with a sign-in address: it opens the provider's page, and follows the provider's
// redirect back to the program's listener on 127.0.0.1. It has sent that last request by the time open() returns, so
// the program finds it at the first look; the program's answer is read afterwards, with page().
class TestBrowser {
 public:
  enum class Behaviour {
    Follow,      // as a user who answers the provider's page
    Close,       // the user closes the browser without answering
    ForgeState,  // another page comes back to the listener, with a state of its own
  };

  // Trusts the provider's certificate through these settings.
  explicit TestBrowser(platform::HttpSettings settings);

  // For Context::openBrowser.
  std::function<bool(const std::string&)> opener();
  bool open(const std::string& url);

  Behaviour behaviour = Behaviour::Follow;
  std::vector<std::string> opened;  // the addresses it was given
  std::string redirect;             // where the provider sent it

  // The body of the listener's answer; empty when there was none.
  std::string page();

 private:
  std::unique_ptr<platform::HttpClient> client_;
  platform::Descriptor connection_;
};

}  // namespace testkit
