/*
 * Fills a new database with its tables and a set of invented branches, companies and service
 * schedules. create() checks the options, opens the transaction and calls fill(), which writes the
 * two parent tables first and then lets a ScheduleWriter write the schedules. The random values
 * come from one Source that starts from the seed, so the number and order of draws are part of the
 * result: a draw added, dropped or moved changes the rows that follow. The helpers report failure
 * by throwing, and create() turns that into a rollback.
 */
#include "db/demodata.h"

#include "core/exception.h"
#include "core/wallclock.h"
#include "db/dblog.h"
#include "db/database.h"
#include "db/schemascript.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <array>
#include <cmath>
#include <random>

namespace kdr::DemoData {
namespace {

// Plain pointers to string literals keep the table constexpr; the text is UTF-8 and goes through
// QString::fromUtf8 before it is bound.
struct Branch
{
    const char *code;
    const char *name;
};

// Codes in their stored four-character form; most are numbers a user types short ("1",
// "12", "105"), a few carry letters.
constexpr std::array kBranches{
    Branch{"0001", "Filial São Paulo Centro"},
    Branch{"0002", "Filial Campinas"},
    Branch{"0003", "Filial Santos Porto"},
    Branch{"0004", "Filial Ribeirão Preto"},
    Branch{"0005", "Filial Sorocaba"},
    Branch{"0006", "Filial São José dos Campos"},
    Branch{"0007", "Filial Jundiaí"},
    Branch{"0008", "Filial Piracicaba"},
    Branch{"0009", "Filial Bauru"},
    Branch{"0012", "Filial Rio de Janeiro Centro"},
    Branch{"0015", "Filial Niterói"},
    Branch{"0020", "Filial Belo Horizonte"},
    Branch{"0021", "Filial Uberlândia"},
    Branch{"0033", "Filial Curitiba"},
    Branch{"0034", "Filial Londrina"},
    Branch{"0047", "Filial Florianópolis"},
    Branch{"0048", "Filial Joinville"},
    Branch{"0051", "Filial Porto Alegre"},
    Branch{"0061", "Filial Brasília"},
    Branch{"0062", "Filial Goiânia"},
    Branch{"0071", "Filial Salvador"},
    Branch{"0081", "Filial Recife"},
    Branch{"0085", "Filial Fortaleza"},
    Branch{"0092", "Filial Manaus"},
    Branch{"0105", "Filial Belém"},
    Branch{"0112", "Filial Vitória"},
    Branch{"0230", "Filial Palmas (inauguração)"},
    Branch{"MG01", "Filial Contagem Industrial"},
    Branch{"RJ02", "Filial Rio de Janeiro Barra"},
    Branch{"SP01", "Filial São Paulo Guarulhos"},
};

// The branch that has no schedules: a report filtered on it shows the empty result.
constexpr const char *kEmptyBranch = "0230";
// The branch a newcomer tries first; it gets a share of its own and a schedule every week.
constexpr const char *kBusyBranch = "0001";

struct Company
{
    const char *shortName;
    const char *name;
};

// A company's position gives its code: the first entry becomes 0001 and the twenty-fifth 0025.
// Inserting one in the middle renumbers those after it.
constexpr std::array kCompanies{
    Company{"TRANS", "Transportes Andrade Ltda."},
    Company{"LOGIS", "Logística Bandeirantes S.A."},
    Company{"RODOV", "Rodoviário Carvalho & Filhos Ltda."},
    Company{"EXPRE", "Expresso Serra Verde Ltda."},
    Company{"CARGO", "Cargas Rápidas do Sul Ltda."},
    Company{"MANUT", "Manutenção Industrial Pereira Ltda."},
    Company{"TECNO", "Tecnoserv Montagens e Serviços Ltda."},
    Company{"ELETR", "Eletro Instalações Moreira Ltda."},
    Company{"REFRI", "Refrigeração Polar Comércio e Serviços Ltda."},
    Company{"CONST", "Construtora Almeida Prado S.A."},
    Company{"ARMAZ", "Armazéns Gerais Costa Ltda."},
    Company{"MUDAN", "Mudanças Lima & Ribeiro Ltda."},
    Company{"SEGUR", "Segurança Patrimonial Fortaleza Ltda."},
    Company{"LIMPE", "Limpeza e Conservação Brilho Ltda."},
    Company{"JARDI", "Jardinagem Verde Vale Ltda."},
    Company{"INFOR", "Informática Nogueira Suporte Técnico Ltda."},
    Company{"HIDRA", "Hidráulica Martins Ltda."},
    Company{"GUIND", "Guindastes e Içamentos Rocha Ltda."},
    Company{"PORTO", "Operadora Portuária Atlântico S.A."},
    Company{"AEREO", "Aéreo Cargas Barbosa Ltda."},
    Company{"FRIOS", "Frigotrans Transportes Refrigerados Ltda."},
    Company{"QUIMI", "Química Teixeira Serviços Ambientais Ltda."},
    Company{"PINTU", "Pinturas Industriais Mendes Ltda."},
    Company{"ELEVA", "Elevadores Castro Manutenção Ltda."},
    Company{"TELEC", "Telecom Souza Redes e Cabeamento Ltda."},
};

// Entries are drawn by position, so adding, removing or reordering them changes the rows a given
// seed produces. The same holds for the name tables below.
constexpr std::array kServices{
    "Manutenção preventiva de empilhadeiras",
    "Manutenção corretiva de câmara fria",
    "Transporte de carga fracionada",
    "Transporte de máquinas pesadas",
    "Mudança de escritório completa",
    "Instalação de rede elétrica trifásica",
    "Revisão do sistema de combate a incêndio",
    "Limpeza técnica de caixa d'água",
    "Pintura de galpão industrial",
    "Montagem de estrutura porta-paletes",
    "Inspeção de elevador de carga",
    "Troca de compressor de ar-condicionado",
    "Instalação de cabeamento estruturado",
    "Içamento de equipamento com guindaste",
    "Coleta de resíduos químicos",
    "Armazenagem temporária de mercadorias",
    "Vistoria de segurança patrimonial",
    "Poda e manutenção de áreas verdes",
    "Reparo de tubulação hidráulica",
    "Calibração de balanças rodoviárias",
    "Desinsetização de depósito",
    "Suporte técnico em rede de computadores",
};

constexpr std::array kFirstNames{
    "Maria", "José", "Ana", "João", "Antônio", "Francisca", "Carlos", "Paulo", "Adriana",
    "Lucas", "Juliana", "Marcos", "Fernanda", "Rafael", "Patrícia", "Luís", "Camila", "Sérgio",
};

constexpr std::array kSurnames{
    "Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima",
    "Gomes", "Ribeiro", "Carvalho", "Almeida", "Lopes", "Conceição", "Araújo", "Fernandes", "Vieira",
};

// Joined with a surname to name a business customer, as in "Padaria Silva Ltda."
constexpr std::array kBusinessKinds{
    "Supermercados", "Comercial", "Distribuidora", "Indústria Têxtil", "Padaria", "Metalúrgica",
    "Farmácias", "Auto Peças", "Hospital", "Condomínio Edifício", "Atacadista", "Laticínios",
};

// A small deterministic source: the mt19937 sequence is fixed by the language, and the
// mapping onto ranges is ours (the std distributions differ between standard libraries).
class Source
{
public:
    explicit Source(quint32 seed) : m_engine(seed) {}

    // 0 <= result < n
    int below(int n) { return int((quint64(m_engine()) * quint64(n)) >> 32); }
    // Both ends are included: between(1, 80) adds 1 to below(80), which gives 0 to 79. low must
    // not be greater than high.
    int between(int low, int high) { return low + below(high - low + 1); }
    // chance(40) is true for the rolls 0 to 39, so 0 never succeeds and 100 always does.
    bool chance(int percent) { return below(100) < percent; }
    template <typename A>
    auto pick(const A &items) { return items[below(int(items.size()))]; }

private:
    // Each draw advances this state. Helpers take the Source by reference, since a copy would
    // replay the same numbers.
    std::mt19937 m_engine;
};

// Runs a query whose values are already bound; what names the row for the error message. Both
// texts go into one arg() call, so a percent sign in the driver's message is not taken for a
// placeholder.
void exec(QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw Exception(QStringLiteral("Não foi possível criar os dados de demonstração (%1): %2")
                            .arg(what, q.lastError().text()));
}

// The insert helpers prepare a statement once and bind new values by position for each row, which
// spares the engine parsing the same SQL thousands of times.
QSqlQuery prepared(QSqlDatabase &db, const QString &sql, const QString &what)
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw Exception(QStringLiteral("Não foi possível criar os dados de demonstração (%1): %2")
                            .arg(what, q.lastError().text()));
    return q;
}

// Stops at the first statement that fails. Inside the transaction create() then rolls back the
// earlier ones; on Firebird this runs before the transaction starts.
void createSchema(QSqlDatabase &db)
{
    for (const QString &statement : SchemaScript::statements(Database::engine(db))) {
        QSqlQuery q(db);
        if (!q.exec(statement))
            throw Exception(QStringLiteral("Não foi possível criar as tabelas do banco de dados: %1. "
                                           "O banco precisa estar vazio.")
                                .arg(q.lastError().text()));
    }
}

void insertBranches(QSqlDatabase &db)
{
    QSqlQuery q = prepared(db, QStringLiteral("INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES (?, ?)"),
                           QStringLiteral("filiais"));
    // The branch without schedules is inserted too, so it can be chosen in a report and still
    // match no rows.
    for (const Branch &b : kBranches) {
        q.bindValue(0, QString::fromUtf8(b.code));
        q.bindValue(1, QString::fromUtf8(b.name));
        exec(q, QStringLiteral("filial %1").arg(QString::fromUtf8(b.code)));
    }
}

void insertCompanies(QSqlDatabase &db)
{
    QSqlQuery q = prepared(db, QStringLiteral("INSERT INTO COMPANHIA (CDCIA, SGCIA, NMCIA) VALUES (?, ?, ?)"),
                           QStringLiteral("companhias"));
    int number = 0;
    for (const Company &c : kCompanies) {
        // Zero-padded to four digits, counting from 1. ScheduleWriter::write() builds its company
        // codes by the same rule, so the two must change together.
        const QString code = QStringLiteral("%1").arg(++number, 4, 10, QLatin1Char('0'));
        q.bindValue(0, code);
        q.bindValue(1, QString::fromUtf8(c.shortName));
        q.bindValue(2, QString::fromUtf8(c.name));
        exec(q, QStringLiteral("companhia %1").arg(code));
    }
}

QString customerName(Source &src)
{
    // About 40 in 100 customers are people with two surnames, which may turn out equal; the others
    // are businesses.
    if (src.chance(40))
        return QStringLiteral("%1 %2 %3")
            .arg(QString::fromUtf8(src.pick(kFirstNames)), QString::fromUtf8(src.pick(kSurnames)),
                 QString::fromUtf8(src.pick(kSurnames)));
    return QStringLiteral("%1 %2 Ltda.")
        .arg(QString::fromUtf8(src.pick(kBusinessKinds)), QString::fromUtf8(src.pick(kSurnames)));
}

// Past work has mostly had its map generated; future work is mostly still pending.
QChar situation(Source &src, bool past)
{
    // Drawn once before the choice between past and future, so moving a day across today alters
    // this letter but not the draws that come after it.
    const int roll = src.below(100);
    if (past)
        return roll < 50 ? QLatin1Char('P') : roll < 88 ? QLatin1Char('G') : QLatin1Char('C');
    return roll < 90 ? QLatin1Char('P') : roll < 98 ? QLatin1Char('C') : QLatin1Char('G');
}

// What is settled before a row is written. The day may lie a little past the end of the period;
// write() brings it back.
struct Schedule
{
    QString branch;
    QDate day;
};

// Holds the prepared insert, the random source and the running number for one pass over the
// schedules. The object is meant for a single writeAll(), because the number goes on counting from
// where it stopped.
class ScheduleWriter
{
public:
    // The period ends six months after today and starts the given number of years before that end.
    // With today 2025-03-10 and one year it runs from 2024-09-10 to 2025-09-10.
    ScheduleWriter(QSqlDatabase &db, const Options &o)
        : m_query(prepared(db,
                           QStringLiteral("INSERT INTO PROGSERV (NRPROGSERV, CDCIA, CDFILIAL, DTINICIO, "
                                          "IDSITUACAO, DSSERVICO, NMCLIENTE, QTHORAS, VLSERVICO) "
                                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                           QStringLiteral("programações"))),
          m_src(o.seed), m_today(o.today), m_first(o.today.addMonths(6).addYears(-o.years)), m_last(o.today.addMonths(6)),
          m_startAsText(Database::engine(db) != QLatin1String("firebird"))
    {
        // Leaving the empty branch out here is what keeps it without schedules, as random rows
        // take their branch from this list or use the busy one.
        for (const Branch &b : kBranches)
            if (qstrcmp(b.code, kEmptyBranch) != 0)
                m_branches.append(QString::fromUtf8(b.code));
    }

    void writeAll(int count)
    {
        // One schedule for the busy branch in every week of the period comes first, so a
        // report on it over any week finds something even in a small database.
        for (QDate week = m_first; week <= m_last && m_number < count; week = week.addDays(7))
            write({QString::fromUtf8(kBusyBranch), week.addDays(m_src.below(5))});
        // Fills up to count with random rows. In a period of 365 days the weekly loop writes 53,
        // so a count of 6000 leaves 5947 for this loop; a count of 53 or less leaves none.
        while (m_number < count)
            write(randomSchedule());
    }

private:
    Schedule randomSchedule()
    {
        // The busy branch is also in m_branches, so its share of these rows is 15% plus 1/29 of
        // the other 85%, close to 18%.
        const QString branch = m_src.chance(15) ? QString::fromUtf8(kBusyBranch) : m_src.pick(m_branches);
        const int span = int(m_first.daysTo(m_last));
        // between() includes both ends, so the first and the last day of the period can both
        // occur.
        return {branch, m_first.addDays(m_src.between(0, span))};
    }

    void write(const Schedule &s)
    {
        // The weekly loop adds up to four days to a week's start, which can pass the end of the
        // period; such a day becomes the last one.
        const QDate day = qMin(s.day, m_last);
        const int minutes = 7 * 60 + 30 * m_src.below(22); // 07:00 to 17:30, half hours
        const QTime time(minutes / 60, minutes % 60);
        const double hours = m_src.between(1, 80) / 2.0;        // 0.5 to 40 hours
        const double rate = m_src.between(8500, 25000) / 100.0; // per hour
        // Rounded to whole cents: 0.5 hours at 85.25 is 42.625, stored as 42.63.
        const double value = std::round(hours * rate * 100.0) / 100.0;

        // Counted before use, so the first key is 0000000001. writeAll() relies on this increment
        // to end its loops.
        ++m_number;
        m_query.bindValue(0, QStringLiteral("%1").arg(m_number, 10, 10, QLatin1Char('0')));
        // Gives 0001 up to the number of companies, so the code matches a row that
        // insertCompanies() wrote.
        m_query.bindValue(1, QStringLiteral("%1").arg(1 + m_src.below(int(kCompanies.size())), 4, 10, QLatin1Char('0')));
        m_query.bindValue(2, s.branch);
        m_query.bindValue(3, startValue(day, time));
        // A schedule for today itself counts as future, because only earlier days are past.
        m_query.bindValue(4, QString(situation(m_src, day < m_today)));
        m_query.bindValue(5, QString::fromUtf8(m_src.pick(kServices)));
        m_query.bindValue(6, customerName(m_src));
        m_query.bindValue(7, hours);
        m_query.bindValue(8, value);
        exec(m_query, QStringLiteral("programação %1").arg(m_number));
    }

    // SQLite keeps the start as text and PostgreSQL reads the same text as a timestamp (a
    // QDateTime would reach it shifted to UTC); Firebird's driver takes a wall-clock
    // QDateTime's fields as they are.
    QVariant startValue(QDate day, QTime time) const
    {
        if (!m_startAsText)
            return WallClock::of(day, time);
        // Gives text such as "2025-03-10 07:30:00". Fixed-width fields from year to second make
        // text order the same as time order.
        return QStringLiteral("%1 %2").arg(day.toString(Qt::ISODate), time.toString(QStringLiteral("HH:mm:ss")));
    }

    QSqlQuery m_query;
    Source m_src;
    QDate m_today;
    QDate m_first;
    QDate m_last;
    bool m_startAsText;
    QStringList m_branches;
    int m_number = 0;
};

// Branches and companies go in before the schedules that carry their codes. The temporary writer
// and its query are gone when this returns, before create() commits.
void fill(QSqlDatabase &db, const Options &o)
{
    insertBranches(db);
    insertCompanies(db);
    ScheduleWriter(db, o).writeAll(o.schedules);
}

} // namespace

void create(QSqlDatabase &db, const Options &options)
{
    // The options are checked before the database is touched, so a bad value leaves it as it was.
    // An invalid date would make the whole period invalid.
    if (!options.today.isValid())
        throw Exception(QStringLiteral("Data de referência inválida para os dados de demonstração."));
    // Zero is allowed and gives the tables, branches and companies with no schedules.
    if (options.schedules < 0)
        throw Exception(QStringLiteral("O número de programações de demonstração não pode ser negativo."));
    if (options.years < 1 || options.years > 100)
        throw Exception(QStringLiteral("O histórico dos dados de demonstração deve ter de 1 a 100 anos."));
    QElapsedTimer timer;
    timer.start();
    // Firebird makes new tables usable only once their creation is committed, so there the
    // tables are made first, each statement on its own, and only the rows share a transaction.
    const bool tablesFirst = Database::engine(db) == QLatin1String("firebird");
    if (tablesFirst)
        createSchema(db);
    if (!db.transaction())
        throw Exception(QStringLiteral("Não foi possível iniciar a criação do banco de dados: %1")
                            .arg(db.lastError().text()));
    try {
        if (!tablesFirst)
            createSchema(db);
        fill(db, options);
    } catch (...) {
        // Catches whatever was thrown, undoes the open transaction and passes the same exception
        // on to the caller.
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        // The reason is read before the rollback, which may replace the connection's last error.
        const QString reason = db.lastError().text();
        db.rollback();
        throw Exception(QStringLiteral("Não foi possível gravar os dados de demonstração: %1. "
                                       "Verifique o espaço livre em disco.")
                            .arg(reason));
    }
    qCDebug(lcDb) << "demonstration data:" << options.schedules << "schedules, seed" << options.seed << "in"
                 << timer.elapsed() << "ms";
}

} // namespace kdr::DemoData
