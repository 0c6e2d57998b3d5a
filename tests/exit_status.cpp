// exit_status FILE PROGRAM [ARGS...]: runs PROGRAM and writes how it ended
// to FILE, "exited N" or "killed by signal N".
//
// The terminal test runs the tool in a tmux pane and needs its exit status.
// tmux sometimes marks a pane dead before it has collected the status of
// its process, and then reports none at all, so the test cannot ask tmux.
// This process stands between: it ignores SIGINT itself (Ctrl-C in the pane
// reaches the whole foreground group), and the program starts with the
// default action, as it would under a shell.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: exit_status FILE PROGRAM [ARGS...]\n");
    return 2;
  }
  std::signal(SIGINT, SIG_IGN);
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    std::signal(SIGINT, SIG_DFL);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 2;
  if (WIFEXITED(status))
    std::fprintf(out, "exited %d\n", WEXITSTATUS(status));
  else
    std::fprintf(out, "killed by signal %d\n", WTERMSIG(status));
  return std::fclose(out) == 0 ? 0 : 2;
}
