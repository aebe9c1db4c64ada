// What the helper does before it trusts anything: no inherited environment,
// descriptors, signal handling or parent it did not expect, and, once the
// socket is open, no capability at all.
#pragma once

namespace capture_helper {

// Clears the environment, closes every descriptor above 2, restores default
// signal handling, and asks to be killed when the parent goes.
void StartClean();

// Whether standard input is a pipe whose writer is still there.
enum class ControlPipe { kOpen, kClosed, kNotAPipe };
ControlPipe CheckControlPipe();

// Standard output stays only when it is a pipe (the window's status pipe);
// otherwise it and standard error go to /dev/null.
void QuietOutputs();

// Gives up every capability (effective, permitted, inheritable, ambient) and
// the right to gain any by exec. False when any capability is still held.
bool GiveUpPrivilege();

}  // namespace capture_helper
