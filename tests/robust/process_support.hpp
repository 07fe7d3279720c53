// A built program run as a child process that the test drives: answers fed
// through a pipe a line at a time, the console read back up to a prompt, a
// file-size limit, a signal sent at a chosen moment. Standard output and
// error are pipes, so that the folder holds only what the program made.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace proc {

namespace fs = std::filesystem;

struct Child {
  pid_t pid = -1;
  int in = -1;   // the child's standard input
  int out = -1;  // the child's standard output
  int err = -1;  // the child's standard error
  std::string console;
};

// Starts `program args...` in `dir`. fileSizeLimit > 0: RLIMIT_FSIZE in
// bytes, with SIGXFSZ ignored, so that a write beyond it fails with EFBIG.
inline Child start(const fs::path& dir, const std::string& program,
                   const std::vector<std::string>& args, long fileSizeLimit = 0) {
  Child c;
  int toChild[2], fromChild[2], errors[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(errors) != 0)
    throw std::runtime_error("pipe failed");
  c.pid = fork();
  if (c.pid < 0) throw std::runtime_error("fork failed");
  if (c.pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    dup2(errors[1], 2);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1], errors[0], errors[1]})
      close(fd);
    if (chdir(dir.c_str()) != 0) _exit(120);
    if (fileSizeLimit > 0) {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(121);
  }
  close(toChild[0]);
  close(fromChild[1]);
  close(errors[1]);
  c.in = toChild[1];
  c.out = fromChild[0];
  c.err = errors[0];
  return c;
}

inline void send(Child& c, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = write(c.in, text.data() + done, text.size() - done);
    if (w <= 0) throw std::runtime_error("cannot write to the child");
    done += static_cast<std::size_t>(w);
  }
}

// Reads the console until it holds `marker` `times` times in all (or the
// child ends, or 20 s pass: then the test fails on what it finds).
inline bool waitFor(Child& c, const std::string& marker, int times = 1) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto count = [&] {
    int n = 0;
    for (std::size_t p = c.console.find(marker); p != std::string::npos;
         p = c.console.find(marker, p + 1))
      ++n;
    return n;
  };
  while (count() < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{c.out, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t r = read(c.out, buf, sizeof buf);
    if (r <= 0) return false;
    c.console.append(buf, static_cast<std::size_t>(r));
  }
  return true;
}

struct Ended {
  int status = -1;  // exit status, or -1 when ended by a signal
  int signal = 0;   // the signal that ended it
  std::string console, err;
};

// Closes the child's input, reads the rest of its console and waits for it.
inline Ended finish(Child& c) {
  if (c.in >= 0) close(c.in);
  c.in = -1;
  char buf[4096];
  for (ssize_t r; (r = read(c.out, buf, sizeof buf)) > 0;) c.console.append(buf, static_cast<std::size_t>(r));
  close(c.out);
  int raw = 0;
  waitpid(c.pid, &raw, 0);
  Ended e;
  if (WIFEXITED(raw)) e.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) e.signal = WTERMSIG(raw);
  e.console = c.console;
  // A few lines at most: they wait in the pipe until the console is read.
  for (ssize_t r; (r = read(c.err, buf, sizeof buf)) > 0;) e.err.append(buf, static_cast<std::size_t>(r));
  close(c.err);
  return e;
}

// Runs to the end with the whole input given at once.
inline Ended run(const fs::path& dir, const std::string& program,
                 const std::vector<std::string>& args, const std::string& input,
                 long fileSizeLimit = 0) {
  Child c = start(dir, program, args, fileSizeLimit);
  // The answers fit the pipe: a run never waits for them to be read.
  send(c, input);
  return finish(c);
}

// Every file of `dir` (names beginning with a dot included) with its bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (fs::is_symlink(entry.symlink_status())) {
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      files[name] = "<folder>";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      files[name] = s.str();
    }
  }
  return files;
}

}  // namespace proc
