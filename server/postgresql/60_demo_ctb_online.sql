-- The demonstration of an online-accounting error (the host's
-- --demo-ctb-online): armed on one session, the next layout saved, changed
-- or deleted there is "accounted", the accounting refuses it, and the
-- statement fails with the accounting's error, the way a document of the ERP
-- fails when its postings are refused. It fires once.
--
-- What the accounting collected must outlive the rollback of the statement
-- that failed (on the ERP's server it is package state, session memory).
-- Here that memory is the session's advisory locks, taken at session level:
-- unlike everything a transaction writes, a rollback neither takes them
-- back nor gives back one that was released. Shared locks, so no session
-- ever waits on another's. One lock (class 716101) says the demonstration is
-- armed; one lock per refused document (class 716102, the layout's id) says
-- what was refused. zelta_fis.pkg_inconsistencia_contabil__grava_inconsistencia
-- turns them into the three inconsistencies each refusal collects, and
-- ..__zera_inconsistencia releases them.

-- Whether this session holds an advisory lock of a class and key.
CREATE OR REPLACE FUNCTION zelta.zelta_holds_advisory(p_class integer, p_key integer)
RETURNS boolean
LANGUAGE sql STABLE AS $$
    SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_locks l
                   WHERE l.locktype = 'advisory' AND l.pid = pg_catalog.pg_backend_pid()
                     AND l.classid = p_class::oid AND l.objid = p_key::oid
                     AND l.objsubid = 2 AND l.granted)
$$;

-- The documents the demonstration refused in this session, in order.
CREATE OR REPLACE FUNCTION zelta.zelta_demo_ctb_refused() RETURNS SETOF bigint
LANGUAGE sql STABLE AS $$
    SELECT l.objid::bigint FROM pg_catalog.pg_locks l
    WHERE l.locktype = 'advisory' AND l.pid = pg_catalog.pg_backend_pid()
      AND l.classid = 716102::oid AND l.objsubid = 2 AND l.granted
    ORDER BY 1
$$;

-- Arms (1) or disarms (0) the demonstration on this session; answers 1 when armed.
CREATE OR REPLACE FUNCTION zelta.zelta_server_demo_ctb_online(p_on numeric) RETURNS integer
LANGUAGE plpgsql AS $$
BEGIN
    IF coalesce(p_on, 0) <> 0 THEN
        IF NOT zelta.zelta_holds_advisory(716101, 0) THEN
            PERFORM pg_catalog.pg_advisory_lock_shared(716101, 0);
        END IF;
        -- A quick test for the trigger; the lock is what counts.
        PERFORM pg_catalog.set_config('zelta.ctb_demo', '1', false);
        RETURN 1;
    END IF;
    IF zelta.zelta_holds_advisory(716101, 0) THEN
        PERFORM pg_catalog.pg_advisory_unlock_shared(716101, 0);
    END IF;
    RETURN 0;
END
$$;

CREATE OR REPLACE FUNCTION zelta_ven.zelta_demo_ctb_online() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
    document bigint;
    refused bigint;
BEGIN
    IF coalesce(pg_catalog.current_setting('zelta.ctb_demo', true), '') <> '1'
       OR NOT zelta.zelta_holds_advisory(716101, 0) THEN
        RETURN NULL;
    END IF;
    -- Once: the user sees the screen, and the next save goes through.
    PERFORM pg_catalog.pg_advisory_unlock_shared(716101, 0);
    IF TG_OP = 'DELETE' THEN
        document := OLD.id_layout_arquivo_exp_rec;
    ELSE
        document := NEW.id_layout_arquivo_exp_rec;
    END IF;
    IF document BETWEEN 1 AND 2147483647
       AND NOT zelta.zelta_holds_advisory(716102, document::integer) THEN
        PERFORM pg_catalog.pg_advisory_lock_shared(716102, document::integer);
    END IF;
    SELECT count(*) * 3 INTO refused FROM zelta.zelta_demo_ctb_refused();
    RAISE EXCEPTION 'ORA-20100: CTB_ONLINE: contabilização on-line recusada para o documento % (% inconsistências)',
        document, refused;
END
$$;

CREATE OR REPLACE TRIGGER zelta_demo_ctb_online
    AFTER INSERT OR UPDATE OR DELETE ON zelta_ven.layout_arquivo_exp_rec
    FOR EACH ROW EXECUTE FUNCTION zelta_ven.zelta_demo_ctb_online();
