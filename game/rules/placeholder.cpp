// Placeholder until the floor rules land.
