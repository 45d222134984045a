-- wrk script: every request is the screen's GetResp call with the bench user's bearer token; at
-- the end one line with what the run measured, latency in microseconds, for run-wrk.sh to read.
--   VOR_TOKEN  the bearer token (read from the environment, never from the command line)
--   VOR_METHOD POST for the call (default), GET for the reference's static file
local token = os.getenv("VOR_TOKEN") or ""
local method = os.getenv("VOR_METHOD") or "POST"

if method == "POST" then
  wrk.method = "POST"
  wrk.body = '{"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]}'
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Authorization"] = "Bearer " .. token
else
  wrk.method = "GET"
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT requests=%d seconds=%.3f p50=%d p99=%d errors=%d\n",
    summary.requests, summary.duration / 1e6, latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.status + e.timeout))
end
