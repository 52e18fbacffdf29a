-- Last, so it covers every object the scripts before made. Who may use what:
--
-- * The ERP's logins are members of the group role zelta_user (NOLOGIN; the
--   database administrator grants it to them, as Oracle grants ZELTA_USER).
--   The group holds the rights on the schemas, tables, sequences and server
--   routines; PUBLIC holds none, so any other login reads and writes nothing
--   of the module's schemas.
-- * Membership alone opens no row: every table of the module has a row
--   policy that asks for the role ZELTA_USER enabled in this session by its
--   password (zelta.zelta_role_gate, the challenge and proof of
--   30_session.sql). PostgreSQL's own roles carry no password and any member
--   may SET ROLE freely, so the password is checked here instead.
-- * The database's owner (who runs these scripts) keeps every right and is
--   not held by the policies; only the owner may set the role's password.

-- The group role is the cluster's: made here when the owner may make roles,
-- otherwise the administrator makes it first.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'zelta_user') THEN
        BEGIN
            CREATE ROLE zelta_user NOLOGIN;
        EXCEPTION
            -- Made meanwhile by the setup of another database.
            WHEN duplicate_object OR unique_violation THEN
                NULL;
            WHEN insufficient_privilege THEN
                RAISE EXCEPTION 'the group role zelta_user does not exist and % may not create it',
                                current_user
                    USING HINT = 'A database administrator creates it once with: '
                                 'CREATE ROLE zelta_user NOLOGIN',
                          ERRCODE = 'insufficient_privilege';
        END;
    END IF;
END
$$;

REVOKE ALL ON SCHEMA zelta, zelta_ven, zelta_fis FROM PUBLIC;
GRANT USAGE ON SCHEMA zelta, zelta_ven, zelta_fis TO zelta_user;

REVOKE ALL ON ALL TABLES IN SCHEMA zelta, zelta_ven, zelta_fis FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE ON
    zelta_ven.layout_arquivo_exp_rec,
    zelta_ven.layout_exp_rec_campos,
    zelta_ven.exp_expedicao_campos,
    zelta_fis.empresa
TO zelta_user;

-- The rows of every table above only with the role enabled. The gate is
-- asked once per statement (a sub-select), and refuses with ORA-01031.
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['zelta_ven.layout_arquivo_exp_rec',
                             'zelta_ven.layout_exp_rec_campos',
                             'zelta_ven.exp_expedicao_campos',
                             'zelta_fis.empresa']
    LOOP
        EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('DROP POLICY IF EXISTS zelta_role_enabled ON %s', t);
        EXECUTE format('CREATE POLICY zelta_role_enabled ON %s FOR ALL TO PUBLIC '
                       'USING ((SELECT zelta.zelta_role_gate())) '
                       'WITH CHECK ((SELECT zelta.zelta_role_gate()))', t);
    END LOOP;
END
$$;

-- Views read their tables as the one who asks, so the policies hold through
-- them too.
ALTER VIEW zelta_ven.v_exp_expedicao_campos_disp SET (security_invoker = true);
DO $$
DECLARE
    v record;
BEGIN
    FOR v IN
        SELECT schemaname, viewname FROM pg_views
        WHERE schemaname IN ('zelta', 'zelta_ven', 'zelta_fis')
    LOOP
        EXECUTE format('GRANT SELECT ON %I.%I TO zelta_user', v.schemaname, v.viewname);
    END LOOP;
END
$$;

REVOKE ALL ON ALL SEQUENCES IN SCHEMA zelta, zelta_ven, zelta_fis FROM PUBLIC;
GRANT USAGE, SELECT ON SEQUENCE
    zelta_ven.sq_layout_arquivo_exp_rec,
    zelta_ven.sq_layout_exp_rec_campos
TO zelta_user;

-- The role table is closed: only the role functions (which run with their
-- owner's rights) read or write it.
REVOKE ALL ON zelta.zelta_role FROM PUBLIC, zelta_user;

-- Every server routine for the group (the role's challenge and proof
-- included: they check the password themselves), none for anyone else.
REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA zelta, zelta_ven, zelta_fis FROM PUBLIC;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA zelta, zelta_ven, zelta_fis TO zelta_user;
-- Except choosing the role's password: that is the owner's. A session that
-- could set it could open the role itself.
REVOKE EXECUTE ON FUNCTION zelta.zelta_role_key(text),
                           zelta.zelta_set_role_verifier(text, text, text, text, text)
FROM zelta_user;
