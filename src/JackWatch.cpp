// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackWatch.h"

#include <jack/jack.h>

// Keeps one JACK client open so that the server's shutdown callback can raise an atomic flag. The
// client leaves either through stop(), which closes it at once, or through release() and then
// closeClient(), which separate giving it up from closing it.
bool CJackWatch::start()
{
    stop();
    // Cleared before the client exists, so a shutdown reported straight after activation is not
    // overwritten.
    m_gone.store(false);
    jack_client_t *client = jack_client_open("Keyvane", JackNoStartServer, nullptr);
    if (!client)
        return false;
    jack_on_shutdown(client, &CJackWatch::shutdown, this);
    if (jack_activate(client) != 0) {
        jack_client_close(client);
        return false;
    }
    m_client = client;
    return true;
}

void CJackWatch::stop()
{
    if (!m_client)
        return;
    auto *client = static_cast<jack_client_t *>(m_client);
    m_client = nullptr;
    jack_client_close(client);
}

void *CJackWatch::release()
{
    void *client = m_client;
    m_client = nullptr;
    if (client)
        jack_on_shutdown(static_cast<jack_client_t *>(client), &CJackWatch::ignoreShutdown, nullptr);
    return client;
}

void CJackWatch::closeClient(void *client)
{
    if (client)
        jack_client_close(static_cast<jack_client_t *>(client));
}

void CJackWatch::ignoreShutdown(void *) {}

void CJackWatch::shutdown(void *watch)
{
    static_cast<CJackWatch *>(watch)->m_gone.store(true);
}
