// The generated texts of the benchmark: English-like prose, an
// application log and a table of orders as CSV, each made from a fixed seed, so that every run (and
// every machine) searches the same bytes.  Nothing is downloaded.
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

}  // namespace bench
