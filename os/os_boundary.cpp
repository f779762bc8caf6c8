// The operating-system boundary has no portable code of its own yet.
