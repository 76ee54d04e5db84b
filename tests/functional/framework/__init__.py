"""Whole-program test framework: real tevrin-node processes on loopback, temporary folders, bounded waits."""
