// The user-interface layer is filled in by its subjects.
