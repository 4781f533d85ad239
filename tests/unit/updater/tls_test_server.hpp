/*
 * Runs the Python server as a child process for as long as the object lives. The constructor makes
 * a temporary folder, starts the child with a pipe on its standard input and output, and blocks
 * until the child prints its ports as one line of JSON. After that both sides meet in the folder:
 * serve() writes files into it, and requests() reads back the log kept there. The destructor ends
 * the child first and deletes the folder afterwards.
 */
#pragma once
// The HTTPS test server (tests/support/tls_test_server.py) for one test
// suite: a folder it serves, the requests it saw, and the certificate
// authority it made for the run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json_text.hpp"

extern char** environ;

namespace sorv::updater::testing {

class TlsTestServer {
 public:
  TlsTestServer() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorv-tls-server-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name only after this
    // call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no folder for the test server");
    folder_ = pattern;
    std::filesystem::create_directory(folder_ / "files");

    int to_server[2];
    int from_server[2];
    if (pipe(to_server) != 0 || pipe(from_server) != 0) throw std::runtime_error("no pipe for the test server");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
    // The child must not keep the writing end of its own input, or that input would never reach
    // its end when the parent closes its side.
    posix_spawn_file_actions_addclose(&actions, to_server[1]);
    posix_spawn_file_actions_addclose(&actions, from_server[0]);
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(SORV_SOURCE_DIR) + "/tests/support/tls_test_server.py",
                                     (folder_ / "files").string(), log_path().string(), authority().string()};
    std::vector<char*> args;
    // These pointers refer into the strings of argv, which must stay unchanged until posix_spawn
    // returns.
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_server[0]);
    // With the parent's copy of the writing end closed, a child that dies early ends the read loop
    // below instead of leaving it waiting forever.
    close(from_server[1]);
    input_ = to_server[1];
    // Programs started later by a test must not inherit this descriptor: a surviving copy would
    // keep the server's input open, and the destructor would wait without end.
    fcntl(input_, F_SETFD, FD_CLOEXEC);
    if (spawned != 0) throw std::runtime_error("the test server did not start");

    std::string line;
    char c = 0;
    while (read(from_server[0], &c, 1) == 1 && c != '\n') line += c;
    close(from_server[0]);
    if (line.empty()) throw std::runtime_error("the test server did not start");
    const Json ports = Json::parse(line);
    port_ = ports.at("port").get<int>();
    silent_port_ = ports.at("silent_port").get<int>();
  }

  ~TlsTestServer() {
    close(input_);  // the server ends when its input closes
    waitpid(pid_, nullptr, 0);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  TlsTestServer(const TlsTestServer&) = delete;
  TlsTestServer& operator=(const TlsTestServer&) = delete;

  std::string address(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }
  int silent_port() const { return silent_port_; }
  std::filesystem::path authority() const { return folder_ / "authority.pem"; }

  // The temporary stream closes at the end of the statement, so the file is written out before
  // serve() returns; an existing file of that name is replaced.
  void serve(const std::string& name, const std::string& content) const {
    std::ofstream(folder_ / "files" / name, std::ios::binary) << content;
  }

  // The requests the server has seen, oldest first.
  std::vector<Json> requests() const {
    // A log that does not exist, as after forget_requests(), yields an empty list rather than an
    // error.
    std::vector<Json> seen;
    std::ifstream log(log_path());
    for (std::string line; std::getline(log, line);) seen.push_back(Json::parse(line));
    return seen;
  }
  void forget_requests() const { std::filesystem::remove(log_path()); }

 private:
  std::filesystem::path log_path() const { return folder_ / "requests.log"; }

  std::filesystem::path folder_;
  pid_t pid_ = 0;
  int input_ = -1;
  int port_ = 0;
  int silent_port_ = 0;
};

}  // namespace sorv::updater::testing
