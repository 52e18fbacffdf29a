-- Texts of the ERP's tables compare and sort by their characters' codes, as
-- the ERP's server does (binary NLS_SORT), whatever the database's own
-- collation: a database made before kept the database's collation in its
-- columns. They are changed here, before the tables' script: the catalogue's
-- view, which stands on them, is dropped and made again by that script.
DO $$
DECLARE
    col record;
    view_dropped boolean := false;
BEGIN
    FOR col IN
        SELECT n.nspname AS schema_name, c.relname AS table_name, a.attname AS column_name,
               format_type(a.atttypid, a.atttypmod) AS column_type
        FROM pg_attribute a
        JOIN pg_class c ON c.oid = a.attrelid
        JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE n.nspname IN ('zelta_ven', 'zelta_fis') AND c.relkind = 'r'
          AND a.attnum > 0 AND NOT a.attisdropped
          AND a.atttypid IN ('varchar'::regtype, 'text'::regtype, 'bpchar'::regtype)
          AND a.attcollation <> 'pg_catalog."C"'::regcollation
          AND (n.nspname, c.relname) IN (('zelta_ven', 'layout_arquivo_exp_rec'),
                                         ('zelta_ven', 'layout_exp_rec_campos'),
                                         ('zelta_ven', 'exp_expedicao_campos'),
                                         ('zelta_fis', 'empresa'))
    LOOP
        IF NOT view_dropped THEN
            DROP VIEW IF EXISTS zelta_ven.v_exp_expedicao_campos_disp;
            view_dropped := true;
        END IF;
        EXECUTE format('ALTER TABLE %I.%I ALTER COLUMN %I TYPE %s COLLATE "C"',
                       col.schema_name, col.table_name, col.column_name, col.column_type);
    END LOOP;
END
$$;
