-- Tables, view and sequences of the ERP's schemas. Names in lower case; the
-- database layer's dialect maps the module's Oracle names onto them. Texts
-- compare and sort by their characters' codes (COLLATE "C"), as the ERP's
-- server does (binary NLS_SORT), whatever the database's own collation.

-- Roles the ERP grants by password; only a salt and a slow hash are kept.
CREATE TABLE IF NOT EXISTS zelta.zelta_role (
    role_name varchar(30) NOT NULL PRIMARY KEY,
    password_salt varchar(64),
    password_hash varchar(128),
    hash_iterations integer
);

CREATE TABLE IF NOT EXISTS zelta_fis.empresa (
    codigo_empresa numeric NOT NULL PRIMARY KEY,
    razao_social varchar(100) COLLATE "C",
    logotipo bytea
);

-- The accounting's inconsistencies (zelta_fis.inconsistencia_contabilizacao)
-- and what it collected before storing them (..._contabil_coleta) belong to
-- the session that wrote them: the module lists them and then deletes every
-- row it sees. They are temporary tables of each session, made by
-- zelta.zelta_session_open(). Databases made before kept them in tables
-- every session shared; rows left there belong to no session.
DROP TABLE IF EXISTS zelta_fis.inconsistencia_contabilizacao;
DROP TABLE IF EXISTS zelta_fis.inconsistencia_contabil_coleta;

CREATE TABLE IF NOT EXISTS zelta_ven.layout_arquivo_exp_rec (
    id_layout_arquivo_exp_rec bigint NOT NULL PRIMARY KEY,
    descricao varchar(100) COLLATE "C" NOT NULL,
    expedicao numeric DEFAULT 0,
    recepcao numeric DEFAULT 0,
    formato varchar(1) COLLATE "C",
    ativo numeric DEFAULT 1,
    uso_interno numeric DEFAULT 0
);

CREATE TABLE IF NOT EXISTS zelta_ven.layout_exp_rec_campos (
    id_layout_exp_rec_campos bigint NOT NULL PRIMARY KEY,
    id_layout_arquivo_exp_rec bigint NOT NULL
        REFERENCES zelta_ven.layout_arquivo_exp_rec (id_layout_arquivo_exp_rec),
    campo varchar(50) COLLATE "C" NOT NULL,
    formato varchar(100) COLLATE "C",
    ordem integer
);

CREATE INDEX IF NOT EXISTS ix_layout_exp_rec_campos_layout
    ON zelta_ven.layout_exp_rec_campos (id_layout_arquivo_exp_rec, ordem);

-- The catalogue of fields a shipping or receiving file can carry.
CREATE TABLE IF NOT EXISTS zelta_ven.exp_expedicao_campos (
    campo varchar(50) COLLATE "C" NOT NULL PRIMARY KEY,
    descricao varchar(100) COLLATE "C" NOT NULL,
    formato_padrao varchar(100) COLLATE "C",
    permite_edicao varchar(1) COLLATE "C" DEFAULT 'N' NOT NULL
);

CREATE OR REPLACE VIEW zelta_ven.v_exp_expedicao_campos_disp AS
    SELECT descricao, campo, formato_padrao, permite_edicao
    FROM zelta_ven.exp_expedicao_campos;

-- Keys of the layouts and their fields. Real sequences: every session of
-- every process draws from the same one, so no value is handed out twice.
CREATE SEQUENCE IF NOT EXISTS zelta_ven.sq_layout_arquivo_exp_rec;
CREATE SEQUENCE IF NOT EXISTS zelta_ven.sq_layout_exp_rec_campos;

-- A sequence never hands out a key that is already taken (rows written by
-- hand or brought from elsewhere): moved past the largest one, never back.
DO $$
DECLARE
    use record;
    largest bigint;
    last bigint;
BEGIN
    FOR use IN
        SELECT * FROM (VALUES
            ('zelta_ven.sq_layout_arquivo_exp_rec',
             'SELECT max(id_layout_arquivo_exp_rec) FROM zelta_ven.layout_arquivo_exp_rec'),
            ('zelta_ven.sq_layout_exp_rec_campos',
             'SELECT max(id_layout_exp_rec_campos) FROM zelta_ven.layout_exp_rec_campos'))
            AS t(sequence_name, max_query)
    LOOP
        EXECUTE use.max_query INTO largest;
        last := pg_sequence_last_value(use.sequence_name::regclass);
        IF largest IS NOT NULL AND (last IS NULL OR last < largest) THEN
            -- Sessions may be drawing values meanwhile: ALTER SEQUENCE (here
            -- changing nothing) holds them off until this transaction ends,
            -- so the sequence is not set back below a value just handed out.
            EXECUTE format('ALTER SEQUENCE %s NO CYCLE', use.sequence_name);
            last := pg_sequence_last_value(use.sequence_name::regclass);
            IF last IS NULL OR last < largest THEN
                PERFORM setval(use.sequence_name::regclass, largest, true);
            END IF;
        END IF;
    END LOOP;
END
$$;

INSERT INTO zelta.zelta_role (role_name) VALUES ('ZELTA_USER') ON CONFLICT (role_name) DO NOTHING;
