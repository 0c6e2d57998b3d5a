// The generated texts of the benchmark: English-like prose, an
// application log and a table of orders as CSV, each made from a fixed seed, so that every run (and
// every machine) searches the same bytes.  Nothing is downloaded.  Four more
// texts (a novel's dialogue, an HTTP access log, a JSON-lines log and C
// source) serve the fresh workloads; each holds a few rare lines at fixed
// fractions of its size, so that they fall at the same place at every size.
// Three more (a mailing-list archive, a system journal and Markdown
// documentation) serve the blind workloads, made the same way.
#pragma once

#include <cstddef>
#include <string>

namespace bench {

/// `size` bytes of English-like prose: a vocabulary of a few hundred common
/// words drawn with Zipf-like weights (rank r has weight 1/r), sentences of
/// 4 to 24 words with a capital first and a full stop, question mark or
/// exclamation mark last, commas, now and then a number («1887», «12-15»),
/// lines wrapped near 72 columns and a blank line between paragraphs.  The
/// words «mathematics», «sherlock», «connection», «reset», «timeout» and
/// «exception» are never drawn.
std::string Prose(std::size_t size, unsigned seed);

/// At most `size` bytes of an application log, one record a line:
///   2024-03-05T12:34:56.789Z INFO  [worker-3] svc=cart req=8f3a2c1d
///   method=GET path=/api/v1/items/4821 status=200 bytes=5123 took=0.012s
///   ver=2.14.1 msg="the river was quiet"
/// (on one line).  Levels DEBUG, INFO, WARN and ERROR (about 3 % of lines);
/// statuses 2xx, 3xx and 4xx only; dotted triples (versions, durations) on
/// every line but no four-part address.  The last line is the one rare
/// error: level ERROR, status=503, client=203.0.113.9 and
/// msg="Connection reset by peer: upstream read timeout".  The words
/// «timeout», «Exception» and «connection» occur nowhere else.
std::string Log(std::size_t size, unsigned seed);

/// The last line of Log().
std::string LogLastLine();

/// At most `size` bytes of a shop's orders as comma-separated values: a
/// header line, then one order a line:
///   100001,2023-07-14,Maria Lopez,maria.lopez17@mail.example,Portland,3,129.95,shipped
/// (order number, date in 2023, customer, e-mail address, city, quantity,
/// amount with two decimals, status).  Addresses are at example.com,
/// example.org, mail.example or post.example only; no field holds a
/// three-digit run, a dash and a four-digit run (no telephone number).  The
/// last line is «TOTAL,,,,,,» and the sum of the amounts, with no line
/// break after it: the only amount at the very end of the text.
std::string Csv(std::size_t size, unsigned seed);

/// `size` bytes of a novel, one paragraph a line (no wrapping): narration
/// and dialogue in double quotes («"Where is the lantern?" asked Tobias.»),
/// a vocabulary of old-fashioned nouns, verbs and adverbs, numbers written
/// out («forty-seven», never above ninety-nine) and a few Latin-1 bytes
/// (names and words such as «Zoë», «René», «café», «façade», «naïve», one
/// byte each).  Rare lines at fixed fractions of the size:
///   30 %  «three hundred and sixty-five» (the only «hundred»);
///   50 %  «Harbour Master» (the only «master», in any case);
///   75 %  «déjà vu» (Latin-1);
///   90 %  «Mysteriously» (the only word in «ously»);
///   97 %  «Mr. Pemberton» (the only «Pemberton»).
/// The word «xylophone» occurs nowhere.
std::string Novel(std::size_t size, unsigned seed);

/// At most `size` bytes of a web server's access log in the combined format:
///   81.2.69.160 - - [01/Nov/2025:00:00:03 +0000] "GET /api/items?id=4821&lang=en
///   HTTP/1.1" 200 5123 "https://www.example.com/" "Mozilla/5.0 (...)"
/// (one line), about two seconds apart from 01/Nov/2025 on.  Statuses 200,
/// 301, 302, 304, 403 and 404 only; about 2 % of the agents are
/// «SearchSpider/3.1».  No address begins with 192.  Rare lines at fixed
/// fractions: the only 5xx statuses at 40 % (500) and 88 % (502); two
/// «POST /admin/login.php» probes at 70 %; the only 192.168.x.y address at
/// 85 %.
std::string AccessLog(std::size_t size, unsigned seed);

/// At most `size` bytes of an application log as JSON lines:
///   {"ts":"2025-06-14T08:00:00.004Z","level":"info","service":"checkout",
///   "host":"app-07","trace":"5f2c9a0e1b7d3c44","http":{"method":"GET",
///   "path":"/api/v2/cart","query":"item=812&qty=2","status":200,
///   "duration_ms":12.5},"user":{"id":4812,"agent":"..."},"msg":"request served"}
/// (one line).  Levels debug, info, warn and error only (never fatal);
/// about 0.3 % of the records are sign-ups with an e-mail address under
/// «user»; durations below 1000 ms.  Rare records at fixed fractions: the
/// only five-digit duration at 55 % and the only «deadline exceeded» (an
/// error) at 85 %.
std::string JsonLog(std::size_t size, unsigned seed);

/// At most `size` bytes of C source: «files» that each begin with a
/// comment line «/* file: src/...c */», includes and defines, then
/// functions named module_verb[_suffix] whose bodies hold loops, tests,
/// calls, format strings, lower-case hexadecimal constants and TODO
/// comments; about 3 % of the functions end in «_callback».  Rare lines at
/// fixed fractions: the only call of «parse_header(» at 60 %, the only
/// upper-case eight-digit hexadecimal constant («0xC0DEF00D») at 80 %; the
/// text ends with the only «int main(» function.  «longjmp» occurs nowhere.
std::string CSource(std::size_t size, unsigned seed);

/// `size` bytes of a mailing list's archive in the mbox format: each
/// message begins with a «From address  date» line, then the headers From:,
/// To:, Date: («Date: Mon, 3 Mar 2025 09:14:22 +0000», all in 2025), Subject:
/// («[dev] topic», «Re: » on about 60 %), Message-ID: and for replies
/// In-Reply-To:, a blank line, a greeting, for replies the quoted message
/// («> » and now and then «> > »), a few paragraphs of chat, about 1 % an
/// attached text file («filename="notes.txt"»), and a signature after
/// «-- ».  Addresses are at example.org, example.com and example.net.  The
/// text begins with a «From » line.  Rare messages at fixed fractions:
///   20 %  from «Ingrid Halvorsen» at «fjord.example.no» (the only .no
///         address, the only «Halvorsen»), about the hardware budget;
///   45 %  «Subject: Re: [dev] Password Reset for the staging server» (the
///         only «password reset», in any case);
///   70 %  «I think we should revert the change before the release ...»;
///   80 %  a message of 2019 («Date: Tue, 12 Nov 2019 ...», the only one);
///   90 %  «the hardware budget was approved» (the only «approved»);
///   92 %  the only PDF attachment, «filename="q3-report.pdf"».
/// The word «invoice» occurs nowhere.
std::string MailArchive(std::size_t size, unsigned seed);

/// At most `size` bytes of a system journal as classic syslog lines:
///   Mar  3 09:14:22 app-03 billing[5512]: level=info msg="payment captured"
///   order=88412 amount=25.40 attempt=1 duration=0.124s
/// (one line), about a week from 1 March whatever the size, on hosts
/// web-NN, db-NN, cache-NN and app-NN: application records (levels debug,
/// info, warn and error, attempts 1 to 5), web requests, ssh logins
/// («Accepted publickey for deploy», now and then «Failed password for
/// root»), the service manager (units starting, finishing, «Reached target
/// Timers.»), the kernel and periodic jobs.  Rare lines at fixed fractions:
///   35 %  «Failed password for invalid user oracle» (the only invalid user);
///   65 %  «backup-db.service: Failed with result 'exit-code'.» (the only
///         failed unit);
///   78 %  level=error, msg="disk quota exceeded" (the only «quota exceeded»);
///   93 %  «attempt=12» (the only attempt above 5).
/// The text ends with «Reached target Power-Off» and no line break.  The
/// word «segfault» occurs nowhere, in any case.
std::string Journal(std::size_t size, unsigned seed);

/// At most `size` bytes of Markdown documentation: the READMEs of small
/// projects one after the other, each a «# name» title, a description and
/// an installation block, then paragraphs with code spans («`cache_get()`»)
/// and links (all «https://»), tables of options and of timings («| 12.5 ms
/// |», one or two decimals), examples in fenced blocks, changelogs («-
/// v1.4.9: ...», no pre-releases) and «Last updated 2025-06-14» footers.
/// Rare lines at fixed fractions:
///   30 %  «http://mirror.example.net/archive/» (the only plain http URL);
///   55 %  «**DEPRECATED:**» (the only «deprecated», in any case);
///   70 %  «v3.0.0-rc1» (the only pre-release);
///   85 %  «| 1.375 ms |» (the only time with three decimals);
///   95 %  «This section is intentionally left blank until the next major
///         release.».
/// The text ends with a footer and no line break.  The word «Kubernetes»
/// occurs nowhere.
std::string Docs(std::size_t size, unsigned seed);

}  // namespace bench
