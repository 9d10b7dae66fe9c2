// The service manager that started the program, where there is one that
// listens: told that start-up succeeded and what the program waits for.
// Where none listens, nothing happens.
#pragma once

// Sends `message` ("READY=1\nSTATUS=...", the manager's own fields, one a
// line) as one datagram, without waiting: a manager that is gone or whose
// queue is full loses the message, never holds the program up.
void service_notify(const char* message);
