/*
 * Builds the per-run bridge script by copying a fixed template and replacing its three
 * placeholders with the JSON-quoted origin, handler name and token. It also supplies the JSON
 * helpers the host uses to answer bridge calls and raise events. The token and origin are fixed
 * into the script text, so a new token needs a new script.
 */
#include "core/bridge_script.h"

#include <cctype>
#include <cstdio>
#include <random>

namespace tessera {

namespace {

// window.__TESSERA__, per the bridge contract of the README. Every call is one message
// {token, kind, name, args} answered through the message's reply:
//   kind "invoke": a program command; the reply is its value (a string or null);
//   kind "op":     any other host operation, checked against the permission list; the reply
//                  is JSON text.
// A refused or failed call rejects with the bare error text, as the page expects.
constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (location.protocol + '//' + location.host !== @ORIGIN@) return;
  if (Object.prototype.hasOwnProperty.call(window, '__TESSERA__')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers[@HANDLER@];
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const TOKEN = @TOKEN@;
  const bare = (e) => { throw (e && typeof e.message === 'string') ? e.message : String(e); };
  const send = (kind, name, args) => {
    try {
      return Promise.resolve(post({ token: TOKEN, kind, name: String(name), args: args == null ? {} : args })).catch(bare);
    } catch (e) {
      return Promise.reject((e && e.message) || String(e));
    }
  };
  const op = (name, args) => send('op', name, args).then((text) => (text == null ? null : JSON.parse(text)));
  const listeners = new Map();
  const bridge = {
    invoke: (command, args) => send('invoke', command, args),
    listen(event, handler) {
      if (typeof handler !== 'function') return Promise.reject('listen needs a handler function');
      event = String(event);
      return op('event:listen', { event }).then(() => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        const entry = { handler };
        listeners.get(event).add(entry);
        return () => {
          const set = listeners.get(event);
          if (set && set.delete(entry)) op('event:unlisten', { event }).catch(() => {});
        };
      });
    },
    dialog: Object.freeze({
      open: (options) => op('dialog:open', options || {}),
      save: (options) => op('dialog:save', options || {}),
    }),
    op,
  };
  // The host raises events through this; handlers run one by one, an error in one is reported
  // and does not stop the others.
  Object.defineProperty(bridge, '__emit', {
    value(text) {
      const { event, payload } = JSON.parse(text);
      for (const { handler } of [...(listeners.get(event) || [])]) {
        try { handler({ event, payload }); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  });
  Object.defineProperty(window, '__TESSERA__', { value: Object.freeze(bridge), enumerable: false });
})();
)JS";

void replace_all(std::string& s, std::string_view what, std::string_view with) {
  // The search resumes after the inserted text, so a replacement that itself contains the
  // placeholder is not expanded again, and the loop ends.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

}  // namespace

std::string make_bridge_token() {
  std::random_device rd;
  std::string out;
  // Four 32-bit draws, each printed as exactly eight lowercase hex digits with leading zeros, make
  // the 32-digit token; buf holds eight digits plus the terminator.
  for (int i = 0; i < 4; ++i) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(rd()));
    out += buf;
  }
  return out;
}

std::string bridge_script(std::string_view token, std::string_view origin) {
  std::string s(kScript);
  // Each value goes in as a JSON string literal, which the script reads as a JavaScript string, so
  // quotes or backslashes in the values stay inside the literal.
  replace_all(s, "@ORIGIN@", json_string(origin));
  replace_all(s, "@HANDLER@", json_string(kBridgeHandler));
  replace_all(s, "@TOKEN@", json_string(token));
  return s;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  out.reserve(s.size() + 2);
  // Bytes from 0x20 up, UTF-8 sequences and 0x7F included, are copied unchanged; only the quote,
  // the backslash and control characters are escaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string json_string_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Commas go only between items, so an empty list gives "[]".
    if (i) out += ',';
    out += json_string(items[i]);
  }
  return out + "]";
}

std::string json_event(std::string_view event, std::string_view payload_json) {
  // payload_json goes in verbatim and must already be valid JSON, since the script's __emit parses
  // the whole message with JSON.parse.
  return "{\"event\":" + json_string(event) + ",\"payload\":" + std::string(payload_json) + "}";
}

std::string extension_pattern(std::string_view extension) {
  // A lone "*" passes through as match-all; the loop below would turn it into "*.[*]", which
  // matches only a literal star extension.
  if (extension == "*") return "*";
  std::string out = "*.";
  for (unsigned char c : extension) {
    // Each letter becomes a bracket of both cases and each glob character is bracketed so it
    // matches itself, e.g. "p?" gives "*.[pP][?]"; other characters are copied.
    if (std::isalpha(c)) {
      out += '[';
      out += static_cast<char>(std::tolower(c));
      out += static_cast<char>(std::toupper(c));
      out += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += static_cast<char>(c);
      out += ']';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace tessera
