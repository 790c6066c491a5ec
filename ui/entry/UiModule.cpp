// This module has no code of its own yet; the target exists so that the build layout is complete.
