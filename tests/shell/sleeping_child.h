// A child process that has exec'd a plain program (so close-on-exec has taken effect) and is
// killed when the object goes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

class SleepingChild {
  public:
    SleepingChild() {
        int execd[2];
        if (pipe2(execd, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(execd[1]);
        char c;
        const ssize_t n = read(execd[0], &c, 1);  // end of file: the child has exec'd
        close(execd[0]);
        if (n != 0) throw std::runtime_error("the child did not exec");
    }
    ~SleepingChild() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

  private:
    pid_t pid_ = -1;
};
