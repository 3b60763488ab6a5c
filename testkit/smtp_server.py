#!/usr/bin/python3
"""A mail server for the tests, on Debian's aiosmtpd.

smtp_server.py PORT FOLDER TLS CERT KEY USER PASSWORD

TLS is "none" (no STARTTLS; AUTH offered in the clear all the same, so that a client that would log in there shows)
or "starttls" (STARTTLS, AUTH only after it). Each mail taken is kept in FOLDER as NNNN.json: the envelope, whether
the client logged in, whether TLS was on, the message's text and what a mail reader makes of it. Every AUTH that
arrives is noted in FOLDER/logins.txt, one line each: the user and "tls" or "clear".
"""
import base64
import json
import os
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mime_summary import summary  # noqa: E402

port, folder, tls, cert, key, user, password = sys.argv[1:8]


def text_of(value):
    return value.decode() if isinstance(value, bytes) else str(value)


def keep(name, text):
    temporary = os.path.join(folder, name + '.tmp')
    with open(temporary, 'w') as file:
        file.write(text)
    os.rename(temporary, os.path.join(folder, name))


class Authenticator:
    def __call__(self, server, session, envelope, mechanism, auth_data):
        login, given = text_of(auth_data.login), text_of(auth_data.password)
        with open(os.path.join(folder, 'logins.txt'), 'a') as file:
            file.write(login + ' ' + ('tls' if session.ssl is not None else 'clear') + '\n')
        return AuthResult(success=(login == user and given == password), handled=False)


class Handler:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Handler.count += 1
        content = envelope.original_content or envelope.content
        record = {'from': envelope.mail_from,
                  'to': list(envelope.rcpt_tos),
                  'authenticated': bool(session.authenticated),
                  'tls': session.ssl is not None,
                  'content': base64.b64encode(content).decode('ascii'),
                  'summary': summary(content)}
        keep('%04d.json' % Handler.count, json.dumps(record))
        return '250 OK'


parameters = {'authenticator': Authenticator(), 'auth_require_tls': tls != 'none', 'auth_required': False}
if tls == 'starttls':
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(cert, key)
    parameters['tls_context'] = context
controller = Controller(Handler(), hostname='127.0.0.1', port=int(port), **parameters)
controller.start()
print('ready', flush=True)
threading.Event().wait()
