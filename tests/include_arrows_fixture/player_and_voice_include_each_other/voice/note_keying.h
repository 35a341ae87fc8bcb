// Keys notes.
