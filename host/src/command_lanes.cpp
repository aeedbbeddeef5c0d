/*
 * Posts each command with its callback as a task on one of two queues; the task runs the command
 * and hands the answer to the callback on that same thread.
 */
#include "command_lanes.h"

namespace korvu {

CommandLanes::CommandLanes(Launcher& launcher, std::function<UserFolders()> userFolders, unsigned engineThreads)
    : launcher_(launcher),
      userFolders_(std::move(userFolders)),
      disk_(std::make_unique<SerialQueue>()),
      engine_(std::make_unique<WorkerPool>(engineThreads)) {}

CommandLanes::~CommandLanes() {
  // Tasks hold a bare `this`, so the queues go before the members they read.
  engine_.reset();
  disk_.reset();
}

void CommandLanes::run(DiskCommand command, Done done) {
  disk_->post([this, command = std::move(command), done = std::move(done)] {
    CommandContext context{launcher_, userFolders_, {}};
    done(runCommand(command, context));
  });
}

void CommandLanes::run(EngineCommand command, Done done) {
  engine_->post([this, command = std::move(command), done = std::move(done)] { done(runCommand(command, events_)); });
}

}  // namespace korvu
