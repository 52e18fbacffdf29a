-- Last, so it covers every object the scripts before made. What a plain
-- login role may use, as the module and the host use it: the
-- schemas, the layout and company tables, the sequences and every server
-- routine. The role table is closed: only the role functions (which run with
-- their owner's rights) read or write it.
GRANT USAGE ON SCHEMA zelta, zelta_ven, zelta_fis TO PUBLIC;

GRANT SELECT, INSERT, UPDATE, DELETE ON
    zelta_ven.layout_arquivo_exp_rec,
    zelta_ven.layout_exp_rec_campos,
    zelta_ven.exp_expedicao_campos,
    zelta_fis.empresa
TO PUBLIC;
-- Every view (the catalogue's, the one-row table of the Oracle stand-ins):
-- they show nothing a session may not read.
DO $$
DECLARE
    v record;
BEGIN
    FOR v IN
        SELECT schemaname, viewname FROM pg_views
        WHERE schemaname IN ('zelta', 'zelta_ven', 'zelta_fis')
    LOOP
        EXECUTE format('GRANT SELECT ON %I.%I TO PUBLIC', v.schemaname, v.viewname);
    END LOOP;
END
$$;
GRANT USAGE, SELECT ON SEQUENCE
    zelta_ven.sq_layout_arquivo_exp_rec,
    zelta_ven.sq_layout_exp_rec_campos
TO PUBLIC;

REVOKE ALL ON zelta.zelta_role FROM PUBLIC;
-- Every server routine may be called by any session, the role's challenge and proof
-- included: it checks the password itself.
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA zelta, zelta_ven, zelta_fis TO PUBLIC;
-- Except choosing the role's password: that is the setup's, run by the
-- database's owner. A session that could set it could open the role itself.
REVOKE EXECUTE ON FUNCTION zelta.zelta_role_key(text),
                           zelta.zelta_set_role_verifier(text, text, text, text, text)
FROM PUBLIC;
