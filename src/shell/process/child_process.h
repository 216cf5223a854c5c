#pragma once

#include <gio/gio.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "shell/glib/holders.h"
#include "shell/process/line_splitter.h"
#include "shell/process/process_facility.h"

namespace shell {

// One running child: its output pipes read into line events, its input written in call order,
// and its termination reported once it exited and both output pipes reached their end.
// Pending operations hold the child alive; forget() cancels them and nothing is reported after.
class ChildProcess : public std::enable_shared_from_this<ChildProcess> {
 public:
  using Terminated = std::function<void()>;
  // The host's ends of the child's standard streams; the child takes them over.
  struct Pipes {
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;
  };

  // Takes over a child spawned without reaping: the child reaps it once it exits, forgotten or
  // not. `sink` must stay valid until forget(); `terminated` runs after the termination event.
  static std::shared_ptr<ChildProcess> start(GPid pid, Pipes pipes,
                                             const ProcessFacility::EventSink& sink,
                                             Terminated terminated);

  void write(std::string data, ProcessFacility::WriteDone done);
  void kill() const;
  // Stops reading and writing. Writes not yet done succeed without effect: the child is gone
  // for its callers.
  void forget();

 private:
  struct Pipe {
    Ref<GInputStream> stream;
    ProcessEvent::Kind kind;
    LineSplitter lines{};
    bool open = true;
  };
  struct PendingWrite {
    std::string data;
    ProcessFacility::WriteDone done;
  };
  struct PipeRead;

  ChildProcess(GPid pid, Pipes pipes, const ProcessFacility::EventSink& sink,
               Terminated terminated);
  void read(Pipe& pipe);
  void on_output(Pipe& pipe, GBytes* bytes, const GError* error);
  void on_exit(int wait_status);
  void report_termination_when_done();
  void write_next();
  void on_written(const GError* error);
  void emit(ProcessEvent::Kind kind, std::string text);

  static void read_finished(GObject* source, GAsyncResult* result, gpointer data);
  static void exited(GPid pid, gint wait_status, gpointer data);
  static void write_finished(GObject* source, GAsyncResult* result, gpointer data);

  GPid pid_;
  Ref<GOutputStream> stdin_;
  const ProcessFacility::EventSink& sink_;
  Terminated terminated_;
  Ref<GCancellable> cancellable_;
  Pipe stdout_;
  Pipe stderr_;
  bool exited_ = false;
  int wait_status_ = 0;
  std::deque<PendingWrite> writes_;  // the front one is being written while writing_
  bool writing_ = false;
};

}  // namespace shell
