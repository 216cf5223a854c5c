/*
 * Runs the host's side of a spawned child on the main loop: output becomes events, input goes
 * through a queue of writes, and the end is reported as a terminated event. start issues the first
 * read on both output pipes and adds the exit watch; after that, a read that yields bytes leads to
 * the next one through on_output, and a finished write leads to the next through on_written. The
 * callbacks share the object's fields without a lock, so its methods belong on that loop's thread.
 * Pending operations hold references that keep the object alive.
 */
#include "shell/process/child_process.h"

#include <gio/gunixinputstream.h>
#include <gio/gunixoutputstream.h>
#include <glib-unix.h>
#include <sys/wait.h>

#include <csignal>
#include <iterator>
#include <utility>

#include "shell/glib/callbacks.h"

namespace shell {
namespace {

constexpr gsize kReadChunk = gsize{256} * 1024;

// Pending GIO operations carry a strong reference to the child as their callback data.
using Hold = std::shared_ptr<ChildProcess>;
// Boxes the reference on the heap so that it fits a gpointer. Each box must reach take exactly
// once: never would leak the child, twice would free the box twice.
gpointer hold(Hold child) { return std::make_unique<Hold>(std::move(child)).release(); }
Hold take(gpointer data) {
  const std::unique_ptr<Hold> held(static_cast<Hold*>(data));
  return std::move(*held);
}

// GLib makes the pipes blocking; the host's ends must not be, or an asynchronous write to a
// child that reads slowly would block the main loop inside write().
void make_nonblocking(int fd) { g_unix_set_fd_nonblocking(fd, TRUE, nullptr); }

bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) != FALSE;
}

}  // namespace

// The pipe is a member of the child, so the pointer stays valid because the reference beside it
// keeps the child alive.
struct ChildProcess::PipeRead {
  Hold child;
  Pipe* pipe;
};

// The streams take over the three descriptors and close them (the TRUE arguments), so the caller
// must not. Reading cannot begin here: shared_from_this needs a shared_ptr that already owns the
// object, which is why start makes the first reads.
ChildProcess::ChildProcess(GPid pid, Pipes pipes, const ProcessFacility::EventSink& sink,
                           Terminated terminated)
    : pid_(pid),
      stdin_(Ref<GOutputStream>::adopt(g_unix_output_stream_new(pipes.stdin_fd, TRUE))),
      sink_(sink),
      terminated_(std::move(terminated)),
      cancellable_(Ref<GCancellable>::adopt(g_cancellable_new())),
      stdout_{Ref<GInputStream>::adopt(g_unix_input_stream_new(pipes.stdout_fd, TRUE)),
              ProcessEvent::Kind::stdout_line},
      stderr_{Ref<GInputStream>::adopt(g_unix_input_stream_new(pipes.stderr_fd, TRUE)),
              ProcessEvent::Kind::stderr_line} {
  make_nonblocking(pipes.stdin_fd);
  make_nonblocking(pipes.stdout_fd);
  make_nonblocking(pipes.stderr_fd);
}

std::shared_ptr<ChildProcess> ChildProcess::start(GPid pid, Pipes pipes,
                                                  const ProcessFacility::EventSink& sink,
                                                  Terminated terminated) {
  std::shared_ptr<ChildProcess> child(new ChildProcess(pid, pipes, sink, std::move(terminated)));
  child->read(child->stdout_);
  child->read(child->stderr_);
  // Never removed, also when the child is forgotten: the watch is what reaps it.
  g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, exited, hold(child),
                         [](gpointer data) { take(data); });
  return child;
}

// One chunk is requested at a time, and on_output asks for the next only after feeding the last,
// which keeps a pipe's output in order.
void ChildProcess::read(Pipe& pipe) {
  g_input_stream_read_bytes_async(
      pipe.stream.get(), kReadChunk, G_PRIORITY_DEFAULT, cancellable_.get(), read_finished,
      std::make_unique<PipeRead>(PipeRead{shared_from_this(), &pipe}).release());
}

void ChildProcess::read_finished(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PipeRead> read(static_cast<PipeRead*>(data));
  guarded([&] {
    UniqueError error;
    const UniqueBytes bytes(
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, out(error)));
    // A cancelled read stops here: no further read is issued and the pipe stays marked open.
    if (!cancelled(error.get())) {
      read->child->on_output(*read->pipe, bytes.get(), error.get());
    }
  });
}

void ChildProcess::on_output(Pipe& pipe, GBytes* bytes, const GError* error) {
  auto emit_line = [this, &pipe](std::string line) { emit(pipe.kind, std::move(line)); };
  gsize size = 0;
  const auto* data =
      bytes != nullptr ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  // No bytes means the end of the stream (empty bytes) or a failed read (null bytes with an
  // error); both close the pipe below.
  if (size > 0) {
    pipe.lines.feed(std::string_view(data, size), emit_line);
    read(pipe);
    return;
  }
  // Finishing the lines before marking the pipe closed puts whatever is emitted here ahead of the
  // terminated event.
  pipe.lines.finish(emit_line);
  if (error != nullptr) {
    emit(ProcessEvent::Kind::error, error->message);
  }
  pipe.open = false;
  report_termination_when_done();
}

void ChildProcess::exited(GPid pid, gint wait_status, gpointer data) {
  g_spawn_close_pid(pid);
  // The reference is only borrowed: the watch's destroy function takes the box, so taking it here
  // too would free it twice.
  guarded([&] { (*static_cast<Hold*>(data))->on_exit(wait_status); });
}

void ChildProcess::on_exit(int wait_status) {
  exited_ = true;
  wait_status_ = wait_status;
  report_termination_when_done();
}

// The exit and the ends of the two pipes arrive in any order, so each of them calls this and the
// last one reports. Output still in the pipes after the exit is thus delivered first. An empty
// terminated_ means the end was already reported or the child forgotten.
void ChildProcess::report_termination_when_done() {
  if (!exited_ || stdout_.open || stderr_.open || !terminated_) {
    return;
  }
  ProcessEvent event{.pid = pid_, .kind = ProcessEvent::Kind::terminated};
  // An exit with status 3 sets code to 3; death by SIGKILL sets signal to 9 and leaves code alone.
  if (WIFEXITED(wait_status_)) {
    event.code = WEXITSTATUS(wait_status_);
  } else if (WIFSIGNALED(wait_status_)) {
    event.signal = WTERMSIG(wait_status_);
  }
  sink_(event);
  // The member is emptied before the callback runs, so it cannot be called a second time.
  std::exchange(terminated_, {})();
}

void ChildProcess::emit(ProcessEvent::Kind kind, std::string text) {
  sink_(ProcessEvent{.pid = pid_, .kind = kind, .text = std::move(text)});
}

void ChildProcess::write(std::string data, ProcessFacility::WriteDone done) {
  writes_.push_back({std::move(data), std::move(done)});
  if (!writing_) {
    write_next();
  }
}

void ChildProcess::write_next() {
  if (writes_.empty()) {
    return;
  }
  writing_ = true;
  // The text stays at the front of the queue, alive, until the write has finished.
  const std::string& data = writes_.front().data;
  // GIO does not copy the buffer. Adding to the back of a deque leaves references to its elements
  // valid, and forget spares the front entry while writing_ is set.
  g_output_stream_write_all_async(stdin_.get(), data.data(), data.size(), G_PRIORITY_DEFAULT,
                                  cancellable_.get(), write_finished, hold(shared_from_this()));
}

void ChildProcess::write_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // This local reference keeps the child alive until the callback returns, even if `done` drops
  // the others.
  const Hold child = take(data);
  guarded([&] {
    UniqueError error;
    g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, out(error));
    child->on_written(error.get());
  });
}

void ChildProcess::on_written(const GError* error) {
  PendingWrite written = std::move(writes_.front());
  writes_.pop_front();
  writing_ = false;
  if (cancelled(error)) {
    written.done(success());  // forgotten while writing: the child is gone for its callers
    return;
  }
  written.done(error != nullptr ? Status::failure(error->message) : success());
  write_next();
}

// Once reaped, the pid may belong to another process.
void ChildProcess::kill() const {
  if (!exited_) {
    ::kill(pid_, SIGKILL);
  }
}

void ChildProcess::forget() {
  g_cancellable_cancel(cancellable_.get());
  terminated_ = {};
  // The write in progress, if any, is answered when its cancellation comes back.
  const auto queued = writes_.begin() + (writing_ ? 1 : 0);
  // The entries leave the queue before their callbacks run, so a callback that calls write does
  // not disturb this loop. With three entries and a write in progress, the last two are dropped
  // and the front one stays for on_written to pop.
  std::deque<PendingWrite> dropped(std::make_move_iterator(queued),
                                   std::make_move_iterator(writes_.end()));
  writes_.erase(queued, writes_.end());
  for (PendingWrite& write : dropped) {
    write.done(success());
  }
}

}  // namespace shell
