// The platform layer is filled in by its subjects.
