// String table placeholder.
