-- The ERP's schemas. Every script of this folder runs in the order of its
-- name, in one transaction, and may run again on an existing database: each
-- statement creates only what is missing.

-- Two setups creating the same database at once take turns: the second
-- waits here, then finds everything in place.
SELECT pg_advisory_xact_lock(hashtext('zelta server objects'));

CREATE SCHEMA IF NOT EXISTS zelta;
CREATE SCHEMA IF NOT EXISTS zelta_ven;
CREATE SCHEMA IF NOT EXISTS zelta_fis;
