// Placeholder for a subsystem library that has no source yet.
