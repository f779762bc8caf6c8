// Update passes run one at a time, in the order they were asked for. A pass
// asked for while another runs waits for its turn; PassIdle is 0 from the
// moment a pass is asked for until no pass is running or waiting, so the
// forced-update command never queues a second pass behind a running one.
//
// The windows' side of the exclusion is RecordsLock(): they change records
// only while holding it, and a pass never holds it across network I/O. A
// pass works on a copy of each account and writes the outcome back only into
// the record that still has the configuration it worked on (see
// WritePassOutcome), so a record moved, replaced or edited meanwhile never
// receives an outcome that is not its own.
#pragma once
#include <cstdint>

#include "core/records.h"

using PassTurnId = uint64_t;

// Takes a place in the queue (PassIdle := 0). Cheap; any thread.
PassTurnId RequestPassTurn();
// Blocks until every pass asked for earlier has ended.
void AwaitPassTurn(PassTurnId turn);
// Leaves the queue, whether the pass ran or never started; PassIdle := 1
// when nothing else is queued.
void EndPassTurn(PassTurnId turn);

// Turns handed out and turns ended since the start (every turn before the
// ended count has ended once it reaches a turn's number).
PassTurnId PassTurnsAsked();
PassTurnId PassTurnsEnded();
// Passes running or waiting.
int32_t PassesQueued();
// Waits until no pass is running or waiting; false after timeoutMs.
bool WaitForNoPass(int32_t timeoutMs);

// The fields an update request is made from; two records with equal
// configurations stand for the same account as the service knows it.
bool SameAccountConfiguration(const Account& a, const Account& b);

// While a pass works on its copy of an account, the copy stands for the
// record it was taken from (at index, with before's configuration), so that
// what the reply interpreter reports about the copy reaches that record and
// the window that shows it.
class PassCopy {
public:
    PassCopy(const Account& copy, int index, const Account& before);
    ~PassCopy();
    PassCopy(const PassCopy&) = delete;
    PassCopy& operator=(const PassCopy&) = delete;

private:
    const Account* copy_;
};
// RecordsLock() held: the record in use that account stands for (itself when
// it is one; for a pass's copy the record it was taken from, found where the
// window moved it, none when it was removed or edited), with its index; null
// and -1 for anything else.
Account* LiveRecordOf(const Account& account, int* index = nullptr);

// Applies the changes a pass made to its copy (worked, taken from before)
// to the record in use that still has before's configuration: the one at
// index when it does, else the first such record (it was moved). Returns the
// index written, or -1 when no record in use matches (removed or edited: the
// outcome is dropped).
int WritePassOutcome(int index, const Account& before, const Account& worked);
